/*
 * Keeps one descriptor that serves either a file read by position or a received file still waiting
 * for its name. Reading goes from OpenForReading to ReadAt, which answers small requests from a
 * read-ahead block that ReadDirect fills. Receiving goes from CreateFor, which first clears
 * leftovers and then tries OpenUnnamed before OpenHidden, through WriteAt to Commit, which
 * publishes the file. Both opens begin with Close and the destructor ends with it, so it must cope
 * with any state, including nothing open.
 */
#include "link/transfer_file.h"

#include <fcntl.h>
#include <sys/file.h>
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
  error_ = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  struct stat st {};
  // Opening a folder read-only succeeds, so the type is checked on the descriptor itself.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = st.st_size;
  return true;
}

namespace {

// Hidden temporary names: ".NAME.PID-N.part".
constexpr std::string_view kTempSuffix = ".part";

// The atomic serial keeps names apart between transfers of one process: "a.zip" in process 412
// first gives ".a.zip.412-0.part". IsHiddenTempName must go on recognising whatever is built here.
fs::path HiddenName(const fs::path& dir, const fs::path& final_name) {
  static std::atomic<unsigned> serial{0};
  return dir / ("." + final_name.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) +
                std::string(kTempSuffix));
}

// Parses from the right, since the file's own name may hold dots and digits: ".a.zip.412-0.part"
// loses its suffix, then "0", "-" and "412", and must stop at a dot. The test i < 2 keeps the
// leading dot from counting as that one, so ".412-0.part" is not a match.
bool IsHiddenTempName(std::string_view name) {
  if (name.size() < 2 + kTempSuffix.size() || name.front() != '.' || !name.ends_with(kTempSuffix)) return false;
  name.remove_suffix(kTempSuffix.size());
  // ".PID-N" at the end: digits, a dash, digits, after a dot.
  std::size_t i = name.size();
  auto digits = [&] {
    std::size_t end = i;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
    return i < end;
  };
  if (!digits() || i == 0 || name[--i] != '-' || !digits() || i < 2) return false;
  return name[i - 1] == '.';
}

// Removes the hidden temporary files in `dir` whose writer has died: a living writer holds
// the lock on its file.
void RemoveStaleTemps(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsHiddenTempName(name)) continue;
    // O_NONBLOCK keeps a FIFO of such a name from hanging the sweep, and O_NOFOLLOW refuses a
    // symbolic link.
    int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // An flock belongs to one opening of the file, so this also fails for a file that another
    // transfer in this same process is still writing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(it->path().c_str());
    ::close(fd);
  }
}

}  // namespace

bool TransferFile::CreateFor(const fs::path& final_path) {
  Close();
  error_ = 0;
  fs::path dir = final_path.parent_path();
  // A bare file name has an empty parent, which neither the sweep nor the opens could use.
  if (dir.empty()) dir = ".";
  RemoveStaleTemps(dir);
  final_path_ = final_path;
  if (!OpenUnnamed(dir) && !OpenHidden(dir)) return false;
  receiving_ = true;
  size_ = 0;
  return true;
}

bool TransferFile::OpenUnnamed(const fs::path& dir) {
#ifdef O_TMPFILE
  // The file is given its name, and shown to the caller's check, through /proc.
  if (::access("/proc/self/fd", X_OK) != 0) return false;
  // Adding O_EXCL here would forbid the linkat that Publish needs later.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    // Locked like a hidden file, for the moment it has a hidden name on its way to its own.
    ::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    return true;
  }
  // A file system that cannot make unnamed files says so in one of these ways; any other
  // error is the folder's own.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error_ = errno;
    return false;
  }
#else
  (void)dir;
#endif
  return false;
}

bool TransferFile::OpenHidden(const fs::path& dir) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temp = HiddenName(dir, final_path_.filename());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      fd_ = fd;
      temp_path_ = temp;
      return true;
    }
    // Only a name already taken is worth another try with the next serial; other errors would
    // repeat.
    if (errno != EEXIST) {
      error_ = errno;
      return false;
    }
  }
  error_ = EEXIST;
  return false;
}

namespace {

constexpr std::size_t kReadAhead = 64 * 1024;

}  // namespace

std::int64_t TransferFile::ReadAt(std::int64_t position, byte_span out) {
  if (fd_ < 0 || position < 0) return -1;
  if (out.size() > kReadAhead) return ReadDirect(position, out);
  // With a full block at 0, 1024 bytes at 65000 would end at 66024, past 65536, so a new block is
  // read from 65000. In a 70000-byte file that block holds 5000 bytes, and a request at 69500 then
  // gets the last 500 without another read.
  const std::int64_t block_end = ahead_at_ + static_cast<std::int64_t>(ahead_.size());
  const bool inside = position >= ahead_at_ && position <= block_end;
  const bool covered = inside && position + static_cast<std::int64_t>(out.size()) <= block_end;
  // A short block ran to the end of the file: what it lacks is not there to read.
  const bool short_block = ahead_.size() < kReadAhead && !ahead_.empty();
  if (!covered && !(inside && short_block)) {
    ahead_.resize(kReadAhead);
    std::int64_t n = ReadDirect(position, ahead_);
    // A failed read leaves the block empty, so the next call reads again instead of serving old
    // bytes.
    ahead_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ahead_at_ = position;
    if (n < 0) return -1;
  }
  const std::size_t offset = static_cast<std::size_t>(position - ahead_at_);
  const std::size_t n = std::min(out.size(), ahead_.size() - offset);
  std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
  return static_cast<std::int64_t>(n);
}

// Repeats pread because one call may return less than asked; an error after some bytes yields
// those bytes, not -1.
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
      error_ = errno;
      return false;
    }
    put += static_cast<std::size_t>(n);
  }
  // The size is the furthest end written, so rewriting 1024 bytes at 512 in a 2048-byte file
  // leaves it at 2048.
  if (position + static_cast<std::int64_t>(put) > size_) size_ = position + static_cast<std::int64_t>(put);
  return true;
}

fs::path TransferFile::ReadablePath() const {
  return temp_path_.empty() ? fs::path("/proc/self/fd") / std::to_string(fd_) : temp_path_;
}

bool TransferFile::Publish() {
  if (temp_path_.empty()) {
    // An unnamed file gets a hidden name first: a link cannot replace the old file, a rename
    // can, in one step.
    for (int attempt = 0; temp_path_.empty() && attempt < 100; ++attempt) {
      fs::path temp = HiddenName(final_path_.parent_path().empty() ? fs::path(".") : final_path_.parent_path(),
                                 final_path_.filename());
      // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the link itself would be
      // named, not the open file.
      if (::linkat(AT_FDCWD, ReadablePath().c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
        temp_path_ = temp;
      else if (errno != EEXIST)
        break;
    }
    if (temp_path_.empty()) return false;
  }
  return ::rename(temp_path_.c_str(), final_path_.c_str()) == 0;
}

TransferFile::Outcome TransferFile::Commit(const ReceiveCheck& accept) {
  if (fd_ < 0 || !receiving_) return Outcome::failed;
  if (accept && !accept(ReadablePath())) {
    Close();
    return Outcome::refused;
  }
  bool ok = Publish();
  // errno is saved before close can overwrite it.
  if (!ok) error_ = errno;
  if (ok) {
    receiving_ = false;
    // After the rename the hidden name is gone, and Close must not try to remove it.
    temp_path_.clear();
  }
  if (::close(fd_) != 0 && ok) {
    error_ = errno;
    ok = false;
  }
  // Cleared so that Close does not close the same number again, which another thread may have been
  // given meanwhile.
  fd_ = -1;
  Close();
  return ok ? Outcome::committed : Outcome::failed;
}

// Leaves error_ alone, so the cause can still be read afterwards. An unnamed file needs no unlink,
// as it vanishes with its descriptor.
void TransferFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ahead_.clear();
  ahead_at_ = 0;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  receiving_ = false;
  size_ = 0;
}

// The result points into the caller's text and is empty when the name ends in a separator;
// "C:\UP/A.ZIP" gives "A.ZIP".
std::string_view StripPath(std::string_view name) {
  auto cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace qv
