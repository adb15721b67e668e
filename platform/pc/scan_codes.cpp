/*
 * Turns make codes into key words through two constant tables, and key words back into the bytes a
 * keyboard would send. Forward, translate_key finds a key's row and pick chooses a column from the
 * shift flags. Backward, stroke_for tries strokes through translate_key until one gives the wanted
 * word, so the two directions agree, and stroke_bytes spells that stroke out. alt_keypad_bytes
 * goes round the tables and reaches a character through its decimal code. Nothing here keeps state
 * between calls.
 */
#include "platform/pc/scan_codes.h"

#include <array>
#include <string>

#include "platform/pc/bios_data_area.h"

namespace qv::pc {

namespace {

// Decides which lock key swaps the normal and shift columns: Caps Lock for letter, Num Lock for
// keypad, neither for plain. A row of kind none holds its place in the table but counts as no key.
enum class Kind : std::uint8_t { none, plain, letter, keypad };

// One key's four words, of which pick returns one; 0 means the combination gives no key. For A
// they are 1E61h, 1E41h, 1E01h and 1E00h. The main table is indexed by make code, so its rows must
// stay in order with none left out.
struct Entry {
  std::uint16_t normal, shift, ctrl, alt;
  Kind kind;
};

constexpr Kind P = Kind::plain, L = Kind::letter, K = Kind::keypad, N = Kind::none;

// Make codes 00h-58h. Alt + keypad digits are built by the keyboard handler, not looked up.
constexpr std::array<Entry, 0x59> keys = {{
    {0, 0, 0, 0, N},                                   // 00
    {0x011B, 0x011B, 0x011B, 0x01F0, P},               // 01 Esc
    {0x0231, 0x0221, 0x0000, 0x7800, P},               // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900, P},               // 03 2 @
    {0x0433, 0x0423, 0x0000, 0x7A00, P},               // 04 3 #
    {0x0534, 0x0524, 0x0000, 0x7B00, P},               // 05 4 $
    {0x0635, 0x0625, 0x0000, 0x7C00, P},               // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00, P},               // 07 6 ^
    {0x0837, 0x0826, 0x0000, 0x7E00, P},               // 08 7 &
    {0x0938, 0x092A, 0x0000, 0x7F00, P},               // 09 8 *
    {0x0A39, 0x0A28, 0x0000, 0x8000, P},               // 0A 9 (
    {0x0B30, 0x0B29, 0x0000, 0x8100, P},               // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200, P},               // 0C - _
    {0x0D3D, 0x0D2B, 0x0000, 0x8300, P},               // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0EF0, P},               // 0E Backspace
    {0x0F09, 0x0F00, 0x94F0, 0xA5F0, P},               // 0F Tab
    {0x1071, 0x1051, 0x1011, 0x1000, L},               // 10 q
    {0x1177, 0x1157, 0x1117, 0x1100, L},               // 11 w
    {0x1265, 0x1245, 0x1205, 0x1200, L},               // 12 e
    {0x1372, 0x1352, 0x1312, 0x1300, L},               // 13 r
    {0x1474, 0x1454, 0x1414, 0x1400, L},               // 14 t
    {0x1579, 0x1559, 0x1519, 0x1500, L},               // 15 y
    {0x1675, 0x1655, 0x1615, 0x1600, L},               // 16 u
    {0x1769, 0x1749, 0x1709, 0x1700, L},               // 17 i
    {0x186F, 0x184F, 0x180F, 0x1800, L},               // 18 o
    {0x1970, 0x1950, 0x1910, 0x1900, L},               // 19 p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0, P},               // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0, P},               // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0, P},               // 1C Enter
    {0, 0, 0, 0, N},                                   // 1D Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00, L},               // 1E a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00, L},               // 1F s
    {0x2064, 0x2044, 0x2004, 0x2000, L},               // 20 d
    {0x2166, 0x2146, 0x2106, 0x2100, L},               // 21 f
    {0x2267, 0x2247, 0x2207, 0x2200, L},               // 22 g
    {0x2368, 0x2348, 0x2308, 0x2300, L},               // 23 h
    {0x246A, 0x244A, 0x240A, 0x2400, L},               // 24 j
    {0x256B, 0x254B, 0x250B, 0x2500, L},               // 25 k
    {0x266C, 0x264C, 0x260C, 0x2600, L},               // 26 l
    {0x273B, 0x273A, 0x0000, 0x27F0, P},               // 27 ; :
    {0x2827, 0x2822, 0x0000, 0x28F0, P},               // 28 ' "
    {0x2960, 0x297E, 0x0000, 0x29F0, P},               // 29 ` ~
    {0, 0, 0, 0, N},                                   // 2A left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0, P},               // 2B \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00, L},               // 2C z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00, L},               // 2D x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00, L},               // 2E c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00, L},               // 2F v
    {0x3062, 0x3042, 0x3002, 0x3000, L},               // 30 b
    {0x316E, 0x314E, 0x310E, 0x3100, L},               // 31 n
    {0x326D, 0x324D, 0x320D, 0x3200, L},               // 32 m
    {0x332C, 0x333C, 0x0000, 0x33F0, P},               // 33 , <
    {0x342E, 0x343E, 0x0000, 0x34F0, P},               // 34 . >
    {0x352F, 0x353F, 0x0000, 0x35F0, P},               // 35 / ?
    {0, 0, 0, 0, N},                                   // 36 right Shift
    {0x372A, 0x372A, 0x96F0, 0x37F0, P},               // 37 keypad *
    {0, 0, 0, 0, N},                                   // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920, P},               // 39 Space
    {0, 0, 0, 0, N},                                   // 3A Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800, P},               // 3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900, P},               // 3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00, P},               // 3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00, P},               // 3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00, P},               // 3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00, P},               // 40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00, P},               // 41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00, P},               // 42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000, P},               // 43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100, P},               // 44 F10
    {0, 0, 0, 0, N},                                   // 45 Num Lock
    {0, 0, 0, 0, N},                                   // 46 Scroll Lock
    {0x4700, 0x4737, 0x7700, 0x0000, K},               // 47 Home 7
    {0x4800, 0x4838, 0x8DF0, 0x0000, K},               // 48 Up 8
    {0x4900, 0x4939, 0x8400, 0x0000, K},               // 49 PgUp 9
    {0x4A2D, 0x4A2D, 0x8EF0, 0x4AF0, P},               // 4A keypad -
    {0x4B00, 0x4B34, 0x7300, 0x0000, K},               // 4B Left 4
    {0x4CF0, 0x4C35, 0x8FF0, 0x0000, K},               // 4C keypad 5
    {0x4D00, 0x4D36, 0x7400, 0x0000, K},               // 4D Right 6
    {0x4E2B, 0x4E2B, 0x90F0, 0x4EF0, P},               // 4E keypad +
    {0x4F00, 0x4F31, 0x7500, 0x0000, K},               // 4F End 1
    {0x5000, 0x5032, 0x91F0, 0x0000, K},               // 50 Down 2
    {0x5100, 0x5133, 0x7600, 0x0000, K},               // 51 PgDn 3
    {0x5200, 0x5230, 0x92F0, 0x0000, K},               // 52 Ins 0
    {0x5300, 0x532E, 0x93F0, 0x0000, K},               // 53 Del .
    {0, 0, 0, 0, N},                                   // 54 SysReq
    {0, 0, 0, 0, N},                                   // 55
    {0, 0, 0, 0, N},                                   // 56
    {0x8500, 0x8700, 0x8900, 0x8B00, P},               // 57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00, P},               // 58 F12
}};

// These scan codes also occur in the main table (47h is both keypad 7 and grey Home), so they need
// a list of their own, searched by code. The ten cursor and edit keys have E0h in the low byte
// except under Alt. Keypad Enter and / have it in the high byte when plain or shifted, above the
// real character.
struct Grey {
  std::uint8_t scan;
  Entry e;
};

// Keys sent with the E0h prefix.
constexpr std::array<Grey, 12> grey_keys = {{
    {0x1C, {0xE00D, 0xE00D, 0xE00A, 0xA600, P}},  // keypad Enter
    {0x35, {0xE02F, 0xE02F, 0x95F0, 0xA400, P}},  // keypad /
    {0x47, {0x47E0, 0x47E0, 0x77E0, 0x9700, P}},  // Home
    {0x48, {0x48E0, 0x48E0, 0x8DE0, 0x9800, P}},  // Up
    {0x49, {0x49E0, 0x49E0, 0x84E0, 0x9900, P}},  // PgUp
    {0x4B, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00, P}},  // Left
    {0x4D, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00, P}},  // Right
    {0x4F, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00, P}},  // End
    {0x50, {0x50E0, 0x50E0, 0x91E0, 0xA000, P}},  // Down
    {0x51, {0x51E0, 0x51E0, 0x76E0, 0xA100, P}},  // PgDn
    {0x52, {0x52E0, 0x52E0, 0x92E0, 0xA200, P}},  // Insert
    {0x53, {0x53E0, 0x53E0, 0x93E0, 0xA300, P}},  // Delete
}};

// Gives a row in one of the constant tables, so the pointer stays valid, or null for main codes
// past 58h, rows of kind none and unlisted grey codes.
const Entry* find(std::uint8_t scan_code, bool grey) {
  if (!grey) return scan_code < keys.size() && keys[scan_code].kind != N ? &keys[scan_code] : nullptr;
  for (const auto& g : grey_keys)
    if (g.scan == scan_code) return &g.e;
  return nullptr;
}

// Alt beats Ctrl and Ctrl beats Shift, so Ctrl+Alt+1 gives the Alt word 7800h. The locks come last
// and change nothing under Alt or Ctrl.
std::uint16_t pick(const Entry& e, bool grey, std::uint8_t flags) {
  if (flags & bda::shift::alt) return e.alt;
  if (flags & bda::shift::ctrl) return e.ctrl;
  bool shifted = (flags & (bda::shift::left_shift | bda::shift::right_shift)) != 0;
  // Shift undoes Caps Lock: both together on key 1Eh give 1E61h, a small a.
  if (e.kind == L && (flags & bda::shift::caps_lock)) shifted = !shifted;
  // With Num Lock on, 47h gives 4737h, the digit 7, and Shift brings back 4700h, Home.
  if (e.kind == K && !grey && (flags & bda::shift::num_lock)) shifted = !shifted;
  return shifted ? e.shift : e.normal;
}

}  // namespace

// A missing key and a combination without a word both come out as 0; Ctrl+1 is a case of the
// second.
std::uint16_t translate_key(std::uint8_t scan_code, bool grey, std::uint8_t shift_flags) {
  const Entry* e = find(scan_code, grey);
  return e ? pick(*e, grey, shift_flags) : 0;
}

// The table runs from 47h to 53h, with -1 for minus (4Ah), plus (4Eh) and Del (53h). No grey flag
// comes in, so the code of grey Home also answers 7 and the caller must tell the two apart.
std::optional<int> keypad_digit(std::uint8_t scan_code) {
  static constexpr std::array<int, 13> digits = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0, -1};
  if (scan_code < 0x47 || scan_code > 0x53) return std::nullopt;
  int d = digits[scan_code - 0x47];
  if (d < 0) return std::nullopt;
  return d;
}

// Searches by trial, and the loop order settles ties: modifiers outermost, main keys before grey
// ones, then rising scan codes. 1E41h with Caps Lock off is found as left Shift plus 1Eh, with
// Caps Lock on as 1Eh alone. One Shift key is enough because pick treats both alike.
std::optional<KeyStroke> stroke_for(std::uint16_t key_word, std::uint8_t lock_flags) {
  // Without this test 0 would match the first empty column, Ctrl+1.
  if (key_word == 0) return std::nullopt;  // 0 marks "no key" in the table, and Ctrl-Break is no stroke
  // Shift, Ctrl or Alt bits left in would steer the lookup without showing up in the returned
  // modifiers.
  lock_flags &= bda::shift::caps_lock | bda::shift::num_lock;
  static constexpr std::array<std::uint8_t, 4> modifier_sets = {
      0, bda::shift::left_shift, bda::shift::ctrl, bda::shift::alt};
  for (std::uint8_t mods : modifier_sets) {
    for (int grey = 0; grey < 2; ++grey) {
      for (int s = 1; s < 0x59; ++s) {
        auto sc = static_cast<std::uint8_t>(s);
        if (!find(sc, grey != 0)) continue;
        if (translate_key(sc, grey != 0, static_cast<std::uint8_t>(mods | lock_flags)) == key_word)
          return KeyStroke{sc, grey != 0, mods};
      }
    }
  }
  return std::nullopt;
}

// Ctrl and grey Home give 1D E0 47 E0 C7 9D: make and break each need their own prefix. A break is
// the make code with bit 7 set, so the scan code must come in without that bit.
std::vector<std::uint8_t> stroke_bytes(const KeyStroke& k) {
  struct Mod {
    std::uint8_t bit, scan;
  };
  static constexpr std::array<Mod, 4> mods = {{{bda::shift::ctrl, scan::ctrl},
                                               {bda::shift::alt, scan::alt},
                                               {bda::shift::left_shift, scan::left_shift},
                                               {bda::shift::right_shift, scan::right_shift}}};
  std::vector<std::uint8_t> out;
  for (const auto& m : mods)
    if (k.modifiers & m.bit) out.push_back(m.scan);
  if (k.grey) out.push_back(scan::prefix_e0);
  out.push_back(k.scan_code);
  if (k.grey) out.push_back(scan::prefix_e0);
  out.push_back(static_cast<std::uint8_t>(k.scan_code | scan::break_bit));
  // Walks the table backwards so that modifiers nest: Ctrl and Alt go down as 1D 38 and come up as
  // B8 9D.
  for (auto it = mods.rbegin(); it != mods.rend(); ++it)
    if (k.modifiers & it->bit) out.push_back(static_cast<std::uint8_t>(it->scan | scan::break_bit));
  return out;
}

// Code 65 gives 38 4D CD 4C CC B8. No leading zeros are sent, so code 0 is the single digit 0. Alt
// comes up last, since its release ends the number.
std::vector<std::uint8_t> alt_keypad_bytes(std::uint8_t code) {
  // Keypad make codes by digit, the inverse of keypad_digit.
  static constexpr std::array<std::uint8_t, 10> keypad = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                          0x4C, 0x4D, 0x47, 0x48, 0x49};
  std::vector<std::uint8_t> out{scan::alt};
  std::string digits = std::to_string(code);
  for (char d : digits) {
    out.push_back(keypad[static_cast<std::size_t>(d - '0')]);
    out.push_back(static_cast<std::uint8_t>(keypad[static_cast<std::size_t>(d - '0')] | scan::break_bit));
  }
  out.push_back(static_cast<std::uint8_t>(scan::alt | scan::break_bit));
  return out;
}

}  // namespace qv::pc
