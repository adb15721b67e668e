// Little-endian byte codecs. Every on-disk and on-wire format of the suite is packed and
// little-endian; records are encoded and decoded only through these accessors, never by
// copying a (possibly padded) struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace qv {

using byte_span = std::span<std::uint8_t>;
using const_byte_span = std::span<const std::uint8_t>;

inline std::uint8_t get_u8(const_byte_span b, std::size_t at) { return b[at]; }

inline std::uint16_t get_u16(const_byte_span b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::int16_t get_i16(const_byte_span b, std::size_t at) {
  return static_cast<std::int16_t>(get_u16(b, at));
}

inline std::uint32_t get_u32(const_byte_span b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::int32_t get_i32(const_byte_span b, std::size_t at) {
  return static_cast<std::int32_t>(get_u32(b, at));
}

inline void put_u8(byte_span b, std::size_t at, std::uint8_t v) { b[at] = v; }

inline void put_u16(byte_span b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_i16(byte_span b, std::size_t at, std::int16_t v) {
  put_u16(b, at, static_cast<std::uint16_t>(v));
}

inline void put_u32(byte_span b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  b[at + 2] = static_cast<std::uint8_t>(v >> 16);
  b[at + 3] = static_cast<std::uint8_t>(v >> 24);
}

inline void put_i32(byte_span b, std::size_t at, std::int32_t v) {
  put_u32(b, at, static_cast<std::uint32_t>(v));
}

// A fixed-width text field: the bytes up to the first NUL, or all of them.
inline std::string get_text(const_byte_span b, std::size_t at, std::size_t width) {
  const auto* p = reinterpret_cast<const char*>(b.data() + at);
  std::size_t n = 0;
  while (n < width && p[n] != '\0') ++n;
  return std::string(p, n);
}

// Writes text into a fixed-width field, cut to the width and padded with NULs.
inline void put_text(byte_span b, std::size_t at, std::size_t width, std::string_view s) {
  std::size_t n = s.size() < width ? s.size() : width;
  std::memcpy(b.data() + at, s.data(), n);
  std::memset(b.data() + at + n, 0, width - n);
}

}  // namespace qv
