// Numbers and times as tw reads and writes them, on the command line and in the pop-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::tw {

// The number formed by the leading digits (0 without any); nullopt past 16 bits.
std::optional<std::uint16_t> dectoword(std::string_view s);
// The value's last n decimal digits, with leading zeros.
std::string wordtodec(unsigned value, int n);
// A minute of the day as HH:MM.
std::string format_time(std::uint16_t minute);
// A time typed as HH:MM: five characters, two digits on each side of the ":", hours up to
// 23 and minutes up to 59. The minute of the day, or nullopt.
std::optional<std::uint16_t> parse_time(std::string_view text);

}  // namespace qv::tw
