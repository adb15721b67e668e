#include "link/transfer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace qv {

namespace fs = std::filesystem;

TransferFile::~TransferFile() { Close(); }

bool TransferFile::OpenForReading(const fs::path& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = st.st_size;
  return true;
}

bool TransferFile::CreateFor(const fs::path& final_path) {
  Close();
  static std::atomic<unsigned> serial{0};
  fs::path dir = final_path.parent_path();
  std::string base = "." + final_path.filename().string() + "." + std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temp = dir / (base + "-" + std::to_string(serial++) + ".part");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      size_ = 0;
      temp_path_ = temp;
      final_path_ = final_path;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

namespace {

constexpr std::size_t kReadAhead = 64 * 1024;

}  // namespace

std::int64_t TransferFile::ReadAt(std::int64_t position, byte_span out) {
  if (fd_ < 0 || position < 0) return -1;
  if (out.size() > kReadAhead) return ReadDirect(position, out);
  const std::int64_t block_end = ahead_at_ + static_cast<std::int64_t>(ahead_.size());
  const bool inside = position >= ahead_at_ && position <= block_end;
  const bool covered = inside && position + static_cast<std::int64_t>(out.size()) <= block_end;
  // A short block ran to the end of the file: what it lacks is not there to read.
  const bool short_block = ahead_.size() < kReadAhead && !ahead_.empty();
  if (!covered && !(inside && short_block)) {
    ahead_.resize(kReadAhead);
    std::int64_t n = ReadDirect(position, ahead_);
    ahead_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ahead_at_ = position;
    if (n < 0) return -1;
  }
  const std::size_t offset = static_cast<std::size_t>(position - ahead_at_);
  const std::size_t n = std::min(out.size(), ahead_.size() - offset);
  std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
  return static_cast<std::int64_t>(n);
}

std::int64_t TransferFile::ReadDirect(std::int64_t position, byte_span out) {
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, position + static_cast<std::int64_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return got > 0 ? static_cast<std::int64_t>(got) : -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

bool TransferFile::WriteAt(std::int64_t position, const_byte_span bytes) {
  if (fd_ < 0) return false;
  std::size_t put = 0;
  while (put < bytes.size()) {
    ssize_t n = ::pwrite(fd_, bytes.data() + put, bytes.size() - put, position + static_cast<std::int64_t>(put));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    put += static_cast<std::size_t>(n);
  }
  if (position + static_cast<std::int64_t>(put) > size_) size_ = position + static_cast<std::int64_t>(put);
  return true;
}

bool TransferFile::Commit() {
  if (fd_ < 0 || temp_path_.empty()) return false;
  bool ok = ::close(fd_) == 0;
  fd_ = -1;
  if (ok) ok = ::rename(temp_path_.c_str(), final_path_.c_str()) == 0;
  if (!ok) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  return ok;
}

void TransferFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ahead_.clear();
  ahead_at_ = 0;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  size_ = 0;
}

std::string_view StripPath(std::string_view name) {
  auto cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace qv
