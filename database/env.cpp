#include "database/env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/dos_names.h"

namespace qv::db {

namespace fs = std::filesystem;

namespace {

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::int64_t read_at(std::int64_t offset, std::uint8_t* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return done ? static_cast<std::int64_t>(done) : -1;
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return static_cast<std::int64_t>(done);
  }

  std::int64_t write_at(std::int64_t offset, const std::uint8_t* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return done ? static_cast<std::int64_t>(done) : -1;
      done += static_cast<std::size_t>(r);
    }
    return static_cast<std::int64_t>(done);
  }

  std::int64_t size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
  }

  bool truncate(std::int64_t length) override { return ::ftruncate(fd_, length) == 0; }

  bool close() override {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

PosixEnv& posix_env() {
  static PosixEnv e;
  return e;
}

Env* current = nullptr;

}  // namespace

fs::path Env::resolve(const fs::path& name) {
  fs::path folder = name.parent_path();
  std::string leaf = name.filename().string();
  if (auto found = find_nocase(folder.empty() ? fs::path(".") : folder, leaf))
    return folder.empty() ? found->filename() : *found;
  return name;
}

std::unique_ptr<File> PosixEnv::open(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<File> PosixEnv::create(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

bool PosixEnv::exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool PosixEnv::remove(const fs::path& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

Env& env() { return current ? *current : posix_env(); }

void set_env(Env* e) { current = e; }

}  // namespace qv::db
