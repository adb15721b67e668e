// CRC-16 (polynomial 1021h, most significant bit first) and the reflected CRC-32 (polynomial
// EDB88320h) over bytes, with which the transfer frames check headers and data. None of these
// complements: callers start CRC-32 at FFFFFFFFh and complement where their format says so.
#pragma once

#include <array>
#include <cstddef>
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

// Tables for eight bytes at a time: entry k of byte i is the CRC-32 step of byte i followed
// by k zero bytes, so eight table steps do the work of eight byte steps.
using Crc32Slices = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr Crc32Slices make_crc32_slices() {
  Crc32Slices t{};
  t[0] = make_crc32_table();
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  return t;
}

inline constexpr Crc32Slices crc32_slices = make_crc32_slices();

constexpr std::uint32_t load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace crc_detail

inline constexpr std::array<std::uint16_t, 256> crc16_table = crc_detail::make_crc16_table();
inline constexpr const std::array<std::uint32_t, 256>& crc32_table = crc_detail::crc32_slices[0];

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

// The same value as Crc32Byte over each byte in turn, eight bytes a step.
constexpr std::uint32_t Crc32Block(std::span<const std::uint8_t> bytes, std::uint32_t start) {
  const auto& t = crc_detail::crc32_slices;
  std::uint32_t v = start;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    std::uint32_t one = v ^ crc_detail::load32(p);
    std::uint32_t two = crc_detail::load32(p + 4);
    v = t[7][one & 0xFFu] ^ t[6][(one >> 8) & 0xFFu] ^ t[5][(one >> 16) & 0xFFu] ^ t[4][one >> 24] ^
        t[3][two & 0xFFu] ^ t[2][(two >> 8) & 0xFFu] ^ t[1][(two >> 16) & 0xFFu] ^ t[0][two >> 24];
  }
  for (; n > 0; --n, ++p) v = Crc32Byte(v, *p);
  return v;
}

}  // namespace qv
