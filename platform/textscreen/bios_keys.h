// Keys as the PC reports them and as the screen kit numbers them.
//
// A BIOS key word is scan code << 8 | character, as INT 16h returns it: 'a' is 1E61h, Enter
// 1C0Dh, F1 3B00h, Alt-A 1E00h. The kit's key code is the character for an ordinary key and
// 256 + scan code for an extended key (character 0 or E0h): F1 315, Home 327, Alt-F1 360.
#pragma once

#include <cstdint>
#include <optional>

namespace qv::ts {

// Scan codes of the extended keys the suite uses.
namespace scan {
inline constexpr std::uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
inline constexpr std::uint8_t shift_f1 = 0x54, ctrl_f1 = 0x5E, alt_f1 = 0x68;
inline constexpr std::uint8_t home = 0x47, up = 0x48, pgup = 0x49, left = 0x4B, right = 0x4D;
inline constexpr std::uint8_t end = 0x4F, down = 0x50, pgdn = 0x51, ins = 0x52, del = 0x53;
inline constexpr std::uint8_t ctrl_left = 0x73, ctrl_right = 0x74, ctrl_end = 0x75;
inline constexpr std::uint8_t ctrl_pgdn = 0x76, ctrl_home = 0x77, ctrl_pgup = 0x84;
inline constexpr std::uint8_t back_tab = 0x0F;
}  // namespace scan

// The kit's key code of a BIOS key word.
int kit_key_code(std::uint16_t bios_word);

// The BIOS key word that a PC keyboard gives for a kit key code: the scan code of the key
// that types the character (US layout), or the extended key. Nothing for codes no key gives.
std::optional<std::uint16_t> bios_key_word(int kit_code);

// The word for an ASCII or CP437 character typed on its own (scan code from the US layout;
// characters without a key, such as CP437 letters typed through the terminal, get scan 0).
std::uint16_t bios_word_for_char(std::uint8_t ch);

// Alt with a letter or digit: scan code with character 0. Nothing for other characters.
std::optional<std::uint16_t> bios_word_for_alt(std::uint8_t ch);

}  // namespace qv::ts
