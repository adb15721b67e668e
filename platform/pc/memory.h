// The PC's first megabyte, addressed as segment:offset. A linear address is segment * 16 +
// offset and wraps at 1 MiB, as on a machine with the A20 line off.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::pc {

inline constexpr std::uint32_t memory_size = 1u << 20;

constexpr std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
  return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (memory_size - 1);
}

// A far pointer. In memory it is stored offset word first, then segment word.
struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  constexpr std::uint32_t linear() const { return pc::linear(segment, offset); }
  constexpr FarPtr plus(std::uint16_t n) const {
    return FarPtr{segment, static_cast<std::uint16_t>(offset + n)};
  }
  friend constexpr bool operator==(const FarPtr&, const FarPtr&) = default;
};

std::string to_string(FarPtr p);  // "SSSS:OOOO"

class Memory {
 public:
  Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  std::uint8_t read8(std::uint32_t at) const { return bytes_[at & (memory_size - 1)]; }
  std::uint16_t read16(std::uint32_t at) const;
  std::uint32_t read32(std::uint32_t at) const;
  void write8(std::uint32_t at, std::uint8_t v) { bytes_[at & (memory_size - 1)] = v; }
  void write16(std::uint32_t at, std::uint16_t v);
  void write32(std::uint32_t at, std::uint32_t v);

  std::uint8_t read8(FarPtr p) const { return read8(p.linear()); }
  std::uint16_t read16(FarPtr p) const { return read16(p.linear()); }
  void write8(FarPtr p, std::uint8_t v) { write8(p.linear(), v); }
  void write16(FarPtr p, std::uint16_t v) { write16(p.linear(), v); }

  // Far pointers as stored: offset word, then segment word.
  FarPtr read_far(std::uint32_t at) const;
  void write_far(std::uint32_t at, FarPtr p);

  void read_block(std::uint32_t at, std::span<std::uint8_t> out) const;
  void write_block(std::uint32_t at, std::span<const std::uint8_t> in);
  void fill(std::uint32_t at, std::size_t n, std::uint8_t v);
  // Text up to its NUL (or `terminator`), at most max_len bytes.
  std::string read_string(std::uint32_t at, std::size_t max_len, char terminator = '\0') const;
  // Writes the text and a closing NUL.
  void write_asciiz(std::uint32_t at, std::string_view s);

  // A stretch that does not cross the end of memory (video pages, EMS frames).
  std::span<std::uint8_t> view(std::uint32_t at, std::size_t n);
  std::span<const std::uint8_t> view(std::uint32_t at, std::size_t n) const;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace qv::pc
