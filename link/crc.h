// CRC-16 (polynomial 1021h, most significant bit first) and the reflected CRC-32 (polynomial
// EDB88320h) over bytes. The transfer frames check headers and data with them and the session
// messages build their checksum on the same CRC-32 table. None of these complements: callers
// start CRC-32 at FFFFFFFFh and complement where their format says so.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qv {

namespace crc_detail {

constexpr std::array<std::uint16_t, 256> make_crc16_table() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned v = i << 8;
    for (int k = 0; k < 8; ++k) v = (v & 0x8000u) ? (v << 1) ^ 0x1021u : v << 1;
    t[i] = static_cast<std::uint16_t>(v);
  }
  return t;
}

constexpr std::array<std::uint32_t, 256> make_crc32_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = i;
    for (int k = 0; k < 8; ++k) v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    t[i] = v;
  }
  return t;
}

}  // namespace crc_detail

inline constexpr std::array<std::uint16_t, 256> crc16_table = crc_detail::make_crc16_table();
inline constexpr std::array<std::uint32_t, 256> crc32_table = crc_detail::make_crc32_table();

// What a CRC-32 run over data and its own complemented CRC (low byte first) ends at.
inline constexpr std::uint32_t crc32_residue = 0xDEBB20E3u;

constexpr std::uint16_t Crc16Byte(std::uint16_t value, std::uint8_t b) {
  return static_cast<std::uint16_t>((value << 8) ^ crc16_table[((value >> 8) ^ b) & 0xFFu]);
}

constexpr std::uint32_t Crc32Byte(std::uint32_t value, std::uint8_t b) {
  return ((value >> 8) & 0x00FFFFFFu) ^ crc32_table[(value ^ b) & 0xFFu];
}

constexpr std::uint16_t Crc16Block(std::span<const std::uint8_t> bytes, std::uint16_t start) {
  std::uint16_t v = start;
  for (std::uint8_t b : bytes) v = Crc16Byte(v, b);
  return v;
}

constexpr std::uint32_t Crc32Block(std::span<const std::uint8_t> bytes, std::uint32_t start) {
  std::uint32_t v = start;
  for (std::uint8_t b : bytes) v = Crc32Byte(v, b);
  return v;
}

}  // namespace qv
