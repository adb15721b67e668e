// The client's side of a request: the request list at ES:BX and the three blocks it points
// at. Far pointers of the list are stored segment word first, then offset word.
//
// request_list: +06h P1 (request block), +0Ah P2 (control area), +0Eh P3 (data area).
// request_block (P1), ASCII: +0 code (2 letters), +2 selector, +3 row, +4 sub-code, +6
// column, +9 length, +11 key option, +12 field type, +13 field option, +14 text (80), +94
// alpha value (80), +174 numeric value (17: 12 integer and 5 decimal digits), +191 sign,
// +192 answer, +193 reply (2), +195 default date (6).
// control_area (P2): +0 status (a little-endian word), +4 redisplay, +5 window title (80),
// +85 border characters (9 x 3 digits), +112 title stretch, +114/117/120/123 window top,
// bottom, left, right, +125/130/135 border, window and text colours (5 digits), +140 "1" for
// no border, +141/143/145/147 margins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc/memory.h"

namespace qv::ksc {

namespace request_list {
inline constexpr std::uint16_t p1 = 0x06;
inline constexpr std::uint16_t p2 = 0x0A;
inline constexpr std::uint16_t p3 = 0x0E;
inline constexpr std::uint32_t size = 0x12;
}  // namespace request_list

namespace p1 {
inline constexpr std::uint16_t code = 0;
inline constexpr std::uint16_t selector = 2;
inline constexpr std::uint16_t row = 3;
inline constexpr std::uint16_t sub_code = 4;
inline constexpr std::uint16_t column = 6;
inline constexpr std::uint16_t length = 9;
inline constexpr std::uint16_t key_option = 11;
inline constexpr std::uint16_t field_type = 12;
inline constexpr std::uint16_t field_option = 13;
inline constexpr std::uint16_t text = 14;
inline constexpr std::uint16_t alpha_value = 94;
inline constexpr std::uint16_t numeric_value = 174;
inline constexpr std::uint16_t sign = 191;
inline constexpr std::uint16_t answer = 192;
inline constexpr std::uint16_t reply = 193;
inline constexpr std::uint16_t default_date = 195;
inline constexpr std::uint32_t size = 201;  // with the default date
}  // namespace p1

namespace p2 {
inline constexpr std::uint16_t status = 0;
inline constexpr std::uint16_t redisplay = 4;
inline constexpr std::uint16_t title = 5;
inline constexpr std::uint16_t border_chars = 85;
inline constexpr std::uint16_t stretch = 112;
inline constexpr std::uint16_t top = 114;
inline constexpr std::uint16_t bottom = 117;
inline constexpr std::uint16_t left = 120;
inline constexpr std::uint16_t right = 123;
inline constexpr std::uint16_t border_colour = 125;
inline constexpr std::uint16_t window_colour = 130;
inline constexpr std::uint16_t text_colour = 135;
inline constexpr std::uint16_t no_border = 140;
inline constexpr std::uint16_t margins = 141;
inline constexpr std::uint32_t size = 150;
}  // namespace p2

// A client buffer at a linear address, known to lie inside the first megabyte.
class ClientBlock {
 public:
  // The block of `size` bytes at `p`; nullopt when it would run past the first megabyte,
  // where an address wraps to the vector table.
  static std::optional<ClientBlock> at(pc::Memory& mem, pc::FarPtr p, std::uint32_t size);

  std::uint8_t byte(std::uint32_t i) const { return mem_->read8(base_ + i); }
  void set_byte(std::uint32_t i, std::uint8_t v) const { mem_->write8(base_ + i, v); }
  char ch(std::uint32_t i) const { return static_cast<char>(byte(i)); }
  std::uint16_t word(std::uint32_t i) const { return mem_->read16(base_ + i); }
  void set_word(std::uint32_t i, std::uint16_t v) const { mem_->write16(base_ + i, v); }
  std::string text(std::uint32_t i, std::uint32_t n) const;
  // Writes the characters of s (no NUL).
  void set_text(std::uint32_t i, std::string_view s) const;
  void fill(std::uint32_t i, std::uint32_t n, char c) const;
  // A digit field read with parse_digits; written as `width` digits.
  int digits(std::uint32_t i, int width) const;
  void set_digits(std::uint32_t i, std::uint32_t value, int width) const;

 private:
  ClientBlock(pc::Memory& mem, std::uint32_t base) : mem_(&mem), base_(base) {}
  pc::Memory* mem_;
  std::uint32_t base_;
};

}  // namespace qv::ksc
