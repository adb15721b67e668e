/*
 * Builds the wider accesses on read8() and write8(), so values are little-endian and wrap byte by
 * byte at 1 MiB. view() is the exception: it hands out a contiguous span into bytes_ and throws
 * where a wrap would be needed.
 */
#include "platform/pc/memory.h"

#include <cstdio>

#include "platform/pc/machine_errors.h"

namespace qv::pc {

std::string to_string(FarPtr p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", p.segment, p.offset);
  return buf;
}

Memory::Memory() : bytes_(memory_size, 0) {}

// A word at FFFFFh takes its low byte from there and its high byte from 00000h.
std::uint16_t Memory::read16(std::uint32_t at) const {
  return static_cast<std::uint16_t>(read8(at) | (read8(at + 1) << 8));
}

std::uint32_t Memory::read32(std::uint32_t at) const {
  return read16(at) | (static_cast<std::uint32_t>(read16(at + 2)) << 16);
}

void Memory::write16(std::uint32_t at, std::uint16_t v) {
  write8(at, static_cast<std::uint8_t>(v));
  write8(at + 1, static_cast<std::uint8_t>(v >> 8));
}

void Memory::write32(std::uint32_t at, std::uint32_t v) {
  write16(at, static_cast<std::uint16_t>(v));
  write16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The segment is the higher word: bytes 34 12 00 F0 give F000:1234.
FarPtr Memory::read_far(std::uint32_t at) const { return FarPtr{read16(at + 2), read16(at)}; }

void Memory::write_far(std::uint32_t at, FarPtr p) {
  write16(at, p.offset);
  write16(at + 2, p.segment);
}

void Memory::read_block(std::uint32_t at, std::span<std::uint8_t> out) const {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = read8(at + static_cast<std::uint32_t>(i));
}

void Memory::write_block(std::uint32_t at, std::span<const std::uint8_t> in) {
  for (std::size_t i = 0; i < in.size(); ++i) write8(at + static_cast<std::uint32_t>(i), in[i]);
}

void Memory::fill(std::uint32_t at, std::size_t n, std::uint8_t v) {
  for (std::size_t i = 0; i < n; ++i) write8(at + static_cast<std::uint32_t>(i), v);
}

// The terminator is left out of the result; if none is found, the text is cut at max_len bytes.
std::string Memory::read_string(std::uint32_t at, std::size_t max_len, char terminator) const {
  std::string s;
  for (std::size_t i = 0; i < max_len; ++i) {
    char c = static_cast<char>(read8(at + static_cast<std::uint32_t>(i)));
    if (c == terminator) break;
    s.push_back(c);
  }
  return s;
}

// Takes s.size() + 1 bytes and checks no limit, so the caller must have room for the NUL.
void Memory::write_asciiz(std::uint32_t at, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    write8(at + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(s[i]));
  write8(at + static_cast<std::uint32_t>(s.size()), 0);
}

std::span<std::uint8_t> Memory::view(std::uint32_t at, std::size_t n) {
  // Subtracting avoids the overflow that at + n could have with a huge n. An empty view exactly at
  // the end of memory passes.
  if (at > memory_size || n > memory_size - at)
    throw MachineFault("memory view past the end of the first megabyte");
  return std::span<std::uint8_t>(bytes_).subspan(at, n);
}

std::span<const std::uint8_t> Memory::view(std::uint32_t at, std::size_t n) const {
  if (at > memory_size || n > memory_size - at)
    throw MachineFault("memory view past the end of the first megabyte");
  return std::span<const std::uint8_t>(bytes_).subspan(at, n);
}

}  // namespace qv::pc
