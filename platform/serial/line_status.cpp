/*
 * Shares a small block of line state between two processes through a memory-mapped file. The
 * writer sizes and fills the file, then updates single words with atomic stores. The reader maps
 * it read-only after checking size, magic and version, and both sides build a LineStatus through
 * the same decode. Each object owns its mapping and unmaps it on destruction.
 */
#include "platform/serial/line_status.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace qv::serial {
namespace {

constexpr std::size_t at_magic = 0;
constexpr std::size_t at_version = 4;
constexpr std::size_t at_carrier = 8;
constexpr std::size_t at_paced = 12;
// The offset is a multiple of 8, so the 64-bit word is aligned for atomic access in a page-aligned
// mapping.
constexpr std::size_t at_taken = 16;
constexpr std::uint32_t version = 1;
constexpr char magic[4] = {'Q', 'V', 'L', 'N'};

static_assert(__atomic_always_lock_free(sizeof(std::uint64_t), nullptr),
              "the status words are shared between processes and must be lock-free");

// The words are shared with another process; the builtins take const pointers, so the
// reader's mapping can stay read-only.
std::uint32_t load32(const std::uint8_t* map, std::size_t at) {
  return __atomic_load_n(reinterpret_cast<const std::uint32_t*>(map + at), __ATOMIC_ACQUIRE);
}
std::uint64_t load64(const std::uint8_t* map, std::size_t at) {
  return __atomic_load_n(reinterpret_cast<const std::uint64_t*>(map + at), __ATOMIC_ACQUIRE);
}
void store32(std::uint8_t* map, std::size_t at, std::uint32_t v) {
  __atomic_store_n(reinterpret_cast<std::uint32_t*>(map + at), v, __ATOMIC_RELEASE);
}

// The three words are loaded one after another, so the result is no single snapshot: taken can
// include bytes added after carrier was loaded.
LineStatus decode(const std::uint8_t* map) {
  LineStatus s;
  s.carrier = load32(map, at_carrier) != 0;
  s.paced = load32(map, at_paced) != 0;
  s.taken = load64(map, at_taken);
  return s;
}

}  // namespace

std::string line_status_path(const std::string& device_path) { return device_path + ".lines"; }

std::unique_ptr<LineStatusWriter> LineStatusWriter::create(const std::filesystem::path& path,
                                                           const LineStatus& initial) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  // The file has length zero after O_TRUNC, and touching a mapped page wholly past the end of a
  // file raises SIGBUS.
  if (::ftruncate(fd, static_cast<off_t>(line_status_size)) != 0) {
    ::close(fd);
    return nullptr;
  }
  // MAP_SHARED makes the stores visible to the other process, and the mapping outlives the
  // descriptor closed next.
  void* m = ::mmap(nullptr, line_status_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (m == MAP_FAILED) return nullptr;
  auto* map = static_cast<std::uint8_t*>(m);
  std::memset(map, 0, line_status_size);
  // From here the writer object owns the mapping, so its destructor does the unmapping.
  auto w = std::make_unique<LineStatusWriter>(Mapping{map});
  store32(map, at_version, version);
  w->set_carrier(initial.carrier);
  w->set_paced(initial.paced);
  __atomic_store_n(reinterpret_cast<std::uint64_t*>(map + at_taken), initial.taken, __ATOMIC_RELEASE);
  // The magic goes in last, so a reader never sees a half-made block as valid.
  for (std::size_t i = 0; i < 4; ++i)
    __atomic_store_n(map + at_magic + i, static_cast<std::uint8_t>(magic[i]), __ATOMIC_RELEASE);
  return w;
}

LineStatusWriter::~LineStatusWriter() { ::munmap(map_, line_status_size); }

void LineStatusWriter::set_carrier(bool on) { store32(map_, at_carrier, on ? 1 : 0); }
void LineStatusWriter::set_paced(bool on) { store32(map_, at_paced, on ? 1 : 0); }
void LineStatusWriter::add_taken(std::uint64_t n) {
  // One atomic step, so concurrent calls lose no count: adding 100 and 28 raises the total by 128
  // in either order.
  __atomic_fetch_add(reinterpret_cast<std::uint64_t*>(map_ + at_taken), n, __ATOMIC_RELEASE);
}
LineStatus LineStatusWriter::read() const { return decode(map_); }

std::unique_ptr<LineStatusReader> LineStatusReader::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The offsets are read later without bounds checks; the last word used ends at byte 24 of the 64
  // required here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(line_status_size)) {
    ::close(fd);
    return nullptr;
  }
  void* m = ::mmap(nullptr, line_status_size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (m == MAP_FAILED) return nullptr;
  const auto* map = static_cast<const std::uint8_t*>(m);
  // No reader object owns the mapping yet, so a mismatch has to unmap it here.
  if (std::memcmp(map + at_magic, magic, 4) != 0 || load32(map, at_version) != version) {
    ::munmap(const_cast<std::uint8_t*>(map), line_status_size);
    return nullptr;
  }
  return std::make_unique<LineStatusReader>(Mapping{map});
}

LineStatusReader::~LineStatusReader() {
  ::munmap(const_cast<std::uint8_t*>(map_), line_status_size);
}

LineStatus LineStatusReader::read() const { return decode(map_); }

}  // namespace qv::serial
