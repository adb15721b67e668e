#include "database/env.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/dos_names.h"

namespace qv::db {

namespace fs = std::filesystem;

namespace {

// The map is made larger than the file (twice its length, at least 1 MiB) and grown the same
// way once the file has outgrown it, so that it is seldom made again.
constexpr std::size_t kMinMap = std::size_t{1} << 20;

// Copies n bytes (w to 2w) as two overlapping pieces of w bytes, the upper one first, so that
// the unit is never half written for longer than between two stores.
template <std::size_t w>
inline void store_in_two(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::uint8_t low[w], high[w];
  std::memcpy(low, from, w);
  std::memcpy(high, from + n - w, w);
  std::memcpy(to + n - w, high, w);
  std::memcpy(to, low, w);
}

// The first store into a page of a shared map may wait on the system (the page is mapped, or
// made writable again after it was written out); a program killed then dies in the middle of
// a copy that would otherwise take nanoseconds. Each page the bytes lie on gets a store of a
// byte's own value first, so that the copy itself finds every page ready.
inline void make_writable(std::uint8_t* to, std::size_t n) {
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) + n;
  for (std::uintptr_t at = reinterpret_cast<std::uintptr_t>(to); at < end; at = (at & ~(kPage - 1)) + kPage) {
    volatile std::uint8_t* p = reinterpret_cast<std::uint8_t*>(at);
    *p = *p;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Stores of one instruction, which a program killed at any moment has made whole or not at
// all: 16 bytes, and 32 where the processor has AVX. The width of the one that holds n bytes
// (0: none does).
#if defined(__x86_64__)
__attribute__((target("avx"))) void store32(std::uint8_t* to, const std::uint8_t* from) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
}
std::size_t one_store_bytes(std::size_t n) {
  static const bool avx = __builtin_cpu_supports("avx");
  return n <= 16 ? 16 : (n <= 32 && avx ? 32 : 0);
}
inline void store_at_once(std::uint8_t* to, const std::uint8_t* from, std::size_t wide) {
  if (wide == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  else store32(to, from);
}
#else
std::size_t one_store_bytes(std::size_t n) { return n <= 8 ? 8 : 0; }
inline void store_at_once(std::uint8_t* to, const std::uint8_t* from, std::size_t) {
  std::uint64_t v;
  std::memcpy(&v, from, 8);
  std::memcpy(to, &v, 8);
}
#endif

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    if (size_ >= 0) remap(static_cast<std::size_t>(size_));
  }
  ~PosixFile() override { close(); }

  std::int64_t read_at(std::int64_t offset, std::uint8_t* buf, std::size_t n) override {
    if (map_ && offset >= 0 && size_ >= 0 && covered(offset, n)) {
      if (offset >= size_) return 0;
      std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset));
      std::memcpy(buf, map_ + offset, take);
      return static_cast<std::int64_t>(take);
    }
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, buf + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return done ? static_cast<std::int64_t>(done) : -1;
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return static_cast<std::int64_t>(done);
  }

  std::int64_t write_at(std::int64_t offset, const std::uint8_t* buf, std::size_t n) override {
    if (offset < 0) return -1;
    if (map_ && size_ >= 0 && offset + static_cast<std::int64_t>(n) <= size_ && covered(offset, n)) {
      make_writable(map_ + offset, n);
      std::memcpy(map_ + offset, buf, n);
      return static_cast<std::int64_t>(n);
    }
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, buf + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += static_cast<std::size_t>(r);
    }
    if (size_ >= 0) size_ = std::max<std::int64_t>(size_, offset + static_cast<std::int64_t>(done));
    if (done == 0 && n > 0) return -1;
    return static_cast<std::int64_t>(done);
  }

  std::int64_t size() override {
    if (size_ < 0) {
      struct stat st {};
      if (::fstat(fd_, &st) != 0) return -1;
      size_ = st.st_size;
    }
    return size_;
  }

  bool truncate(std::int64_t length) override {
    bool ok = ::ftruncate(fd_, length) == 0;
    size_ = -1;
    return ok;
  }

  bool close() override {
    if (map_) ::munmap(map_, map_len_);
    map_ = nullptr;
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

  bool mapped() const override { return map_ != nullptr; }

  std::int64_t write_units(std::int64_t offset, const std::uint8_t* buf, std::size_t n, std::size_t unit,
                           bool descending) override {
    if (!map_ || offset < 0 || size_ < 0 || unit == 0 || offset + static_cast<std::int64_t>(n) > size_ ||
        !covered(offset, n))
      return File::write_units(offset, buf, n, unit, descending);
    // Straight into the map, one unit after the other; the fences keep the compiler from
    // merging or reordering the copies, whose order is the point.
    std::uint8_t* to = map_ + offset;
    make_writable(to, n);
    const std::size_t units = (n + unit - 1) / unit;
    const std::size_t wide = one_store_bytes(unit);
    // Where each unit's store may reach, in the range's own terms (kept out of memory, which
    // the fences would make the loop read again and again).
    const std::int64_t room_below = -offset, room_above = size_ - offset;
    for (std::size_t k = 0; k < units; ++k) {
      const std::size_t j = descending ? units - 1 - k : k;
      const std::size_t at = j * unit, take = std::min(unit, n - at);
      // A unit goes in one store where it can: a window of `wide` bytes from the unit's start
      // (descending: the unit above is written already) or up to its end (ascending: the one
      // below is), whose bytes beyond the range are the file's own.
      const std::int64_t from = descending ? static_cast<std::int64_t>(at)
                                           : static_cast<std::int64_t>(at + take) - static_cast<std::int64_t>(wide);
      if (wide && from >= room_below && from + static_cast<std::int64_t>(wide) <= room_above) {
        const std::int64_t end = from + static_cast<std::int64_t>(wide), len = static_cast<std::int64_t>(n);
        if (from >= 0 && end <= len) {
          store_at_once(to + from, buf + from, wide);
        } else {
          std::uint8_t window[32];
          const std::int64_t lo = std::max<std::int64_t>(from, 0), hi = std::min(end, len);
          std::memcpy(window, to + from, wide);
          std::memcpy(window + (lo - from), buf + lo, static_cast<std::size_t>(hi - lo));
          store_at_once(to + from, window, wide);
        }
      } else if (take >= 8 && take <= 16) {
        store_in_two<8>(to + at, buf + at, take);
      } else if (take > 16 && take <= 32) {
        store_in_two<16>(to + at, buf + at, take);
      } else {
        std::memcpy(to + at, buf + at, take);
      }
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    return static_cast<std::int64_t>(n);
  }

  void prefetch(std::int64_t offset, std::size_t n) override {
    if (!map_ || offset < 0 || size_ < 0 || offset + static_cast<std::int64_t>(n) > size_ ||
        static_cast<std::size_t>(offset) + n > map_len_)
      return;
    // Every cache line the bytes touch, the last one included.
    const std::uint8_t* from = map_ + offset;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(from) & ~std::uintptr_t{63};
    for (std::uintptr_t at = first; at < reinterpret_cast<std::uintptr_t>(from) + n; at += 64)
      __builtin_prefetch(reinterpret_cast<const void*>(at));
  }

 private:
  // The map reaches [offset, offset + n) within the file's length, grown if need be. A read
  // that reaches beyond the length is served by pread, which sees the end of the file.
  bool covered(std::int64_t offset, std::size_t n) {
    const std::size_t end = static_cast<std::size_t>(offset) + n;
    if (static_cast<std::int64_t>(end) > size_) return false;
    return end <= map_len_ || remap(static_cast<std::size_t>(size_));
  }

  bool remap(std::size_t length) {
    std::size_t want = std::max(kMinMap, length * 2);
    want = (want + 0xFFFF) & ~std::size_t{0xFFFF};
    void* m = map_ ? ::mremap(map_, map_len_, want, MREMAP_MAYMOVE)
                   : ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (m == MAP_FAILED) {
      if (map_) ::munmap(map_, map_len_);
      map_ = nullptr;
      map_len_ = 0;
      return false;
    }
    map_ = static_cast<std::uint8_t*>(m);
    map_len_ = want;
    return true;
  }

  int fd_;
  std::int64_t size_ = -1;
  std::uint8_t* map_ = nullptr;
  std::size_t map_len_ = 0;
};

PosixEnv& posix_env() {
  static PosixEnv e;
  return e;
}

Env* current = nullptr;

}  // namespace

std::optional<fs::path> Env::find(const fs::path& name) {
  fs::path folder = name.parent_path();
  std::string leaf = name.filename().string();
  if (auto found = find_nocase(folder.empty() ? fs::path(".") : folder, leaf))
    return folder.empty() ? found->filename() : *found;
  return std::nullopt;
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

bool PosixEnv::rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::int64_t File::write_units(std::int64_t offset, const std::uint8_t* buf, std::size_t n, std::size_t unit,
                               bool descending) {
  if (unit == 0) return write_at(offset, buf, n);
  const std::size_t units = (n + unit - 1) / unit;
  for (std::size_t k = 0; k < units; ++k) {
    const std::size_t j = descending ? units - 1 - k : k;
    const std::size_t at = j * unit, take = std::min(unit, n - at);
    if (write_at(offset + static_cast<std::int64_t>(at), buf + at, take) != static_cast<std::int64_t>(take)) return -1;
  }
  return static_cast<std::int64_t>(n);
}

Env& env() { return current ? *current : posix_env(); }

void set_env(Env* e) { current = e; }

}  // namespace qv::db
