/*
 * Converts between fixed-width decimal text and numbers, rejecting any non-digit and padding with
 * zeros.
 */
#include "screenres/digits.h"

namespace qv::ksc {

std::int32_t parse_long_digits(std::string_view text) {
  // Empty text gives 0; nine digits always fit the 32-bit result.
  std::int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

int parse_digits(std::string_view text) { return static_cast<int>(parse_long_digits(text)); }

std::string digits_text(std::uint32_t value, int width) {
  std::string out(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out;
}

}  // namespace qv::ksc
