/*
 * Converts between text and 16-bit numbers or minutes of the day. A refused text comes back as
 * nullopt, so that 0 stays a valid result.
 */
#include "tw/decimal.h"

namespace qv::tw {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint16_t> dectoword(std::string_view s) {
  std::uint32_t n = 0;
  for (char c : s) {
    if (!is_digit(c)) break;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so n stays below 655360 and cannot overflow 32 bits; "65536" is
    // refused at its last digit.
    if (n > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(n);
}

std::string wordtodec(unsigned value, int n) {
  std::string s(static_cast<std::size_t>(n), '0');
  // Filled from the right: 7 in two digits gives "07", 1234 gives "34".
  for (int i = n - 1; i >= 0 && value != 0; --i, value /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  return s;
}

std::string format_time(std::uint16_t minute) { return wordtodec(minute / 60u, 2) + ":" + wordtodec(minute % 60u, 2); }

std::optional<std::uint16_t> parse_time(std::string_view t) {
  // The length is tested first, which keeps the indexes in range.
  if (t.size() != 5 || t[2] != ':' || !is_digit(t[0]) || !is_digit(t[1]) || !is_digit(t[3]) || !is_digit(t[4]))
    return std::nullopt;
  const int hours = (t[0] - '0') * 10 + (t[1] - '0'), minutes = (t[3] - '0') * 10 + (t[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return static_cast<std::uint16_t>(hours * 60 + minutes);
}

}  // namespace qv::tw
