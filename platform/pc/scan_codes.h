// The keyboard's make codes (scan code set 1) and the key words the BIOS makes of them:
// scan code in the high byte, character in the low byte. A key word whose character is F0h
// exists only for the extended read functions (10h, 11h); grey keys (sent with an E0h
// prefix) carry E0h as their character. The same table runs backwards to find the strokes
// that type a given key word, for the host shell and the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::pc {

namespace scan {
inline constexpr std::uint8_t esc = 0x01;
inline constexpr std::uint8_t ctrl = 0x1D;
inline constexpr std::uint8_t left_shift = 0x2A;
inline constexpr std::uint8_t right_shift = 0x36;
inline constexpr std::uint8_t keypad_star = 0x37;
inline constexpr std::uint8_t alt = 0x38;
inline constexpr std::uint8_t caps_lock = 0x3A;
inline constexpr std::uint8_t num_lock = 0x45;
inline constexpr std::uint8_t scroll_lock = 0x46;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t del = 0x53;
inline constexpr std::uint8_t prefix_e0 = 0xE0;
inline constexpr std::uint8_t prefix_e1 = 0xE1;
inline constexpr std::uint8_t break_bit = 0x80;
}  // namespace scan

// The key word for a make code under the shift flags (BIOS data area byte 17h), or 0 when
// that combination gives no key. Shift, lock and Alt-keypad keys are the caller's business.
std::uint16_t translate_key(std::uint8_t scan_code, bool grey, std::uint8_t shift_flags);

// True for the keypad digit keys that Alt + digits builds a character code from; gives the
// digit.
std::optional<int> keypad_digit(std::uint8_t scan_code);

// Modifier bits as in shift flags: right Shift 01h, left Shift 02h, Ctrl 04h, Alt 08h.
struct KeyStroke {
  std::uint8_t scan_code = 0;
  bool grey = false;          // sent with the E0h prefix
  std::uint8_t modifiers = 0;
};

// The stroke that gives `key_word` with the lock states in `lock_flags` (Caps, Num), or
// nullopt when no key does. Plain keys win over shifted ones, shifted over Ctrl and Alt.
std::optional<KeyStroke> stroke_for(std::uint16_t key_word, std::uint8_t lock_flags);

// The bytes the keyboard sends for a stroke: modifier makes, the key's make and break,
// modifier breaks (last pressed, first released).
std::vector<std::uint8_t> stroke_bytes(const KeyStroke& k);

// The bytes that type a character by its code: Alt held while the code's digits are pressed
// on the keypad.
std::vector<std::uint8_t> alt_keypad_bytes(std::uint8_t code);

}  // namespace qv::pc
