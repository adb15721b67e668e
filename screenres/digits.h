// Digit fields: every number of a request block and a control area except the status word is
// a fixed-width run of ASCII decimal digits, right-aligned with leading zeros.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::ksc {

// The value of the digits, or -1 as soon as one character is not "0".."9" (so a blank
// gives -1).
int parse_digits(std::string_view text);
std::int32_t parse_long_digits(std::string_view text);
// The value as `width` digits; the lowest `width` digits only when it is larger.
std::string digits_text(std::uint32_t value, int width);

}  // namespace qv::ksc
