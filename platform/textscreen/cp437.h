// Code page 437, the PC's character set, against Unicode: how a cell's character is shown on
// a terminal, and how a character typed on one comes back as a CP437 code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::ts {

// The Unicode character that shows CP437 code `c` (0 and 255 show as a blank; 1 to 31 and
// 127 as the PC's graphic symbols).
char32_t cp437_to_unicode(std::uint8_t c);

// The CP437 code of a Unicode character, when the code page has it.
std::optional<std::uint8_t> unicode_to_cp437(char32_t u);

// UTF-8 text of a run of CP437 codes.
std::string cp437_to_utf8(std::string_view cp437);

// Appends the UTF-8 form of one character.
void append_utf8(std::string& out, char32_t u);

}  // namespace qv::ts
