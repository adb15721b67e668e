/*
 * Converts between characters, kit key codes and BIOS key words. The character paths take their
 * scan codes from one table indexed by character minus 32, with control characters handled apart;
 * Ctrl- and Alt-letters look up the upper-case letter in the same table. The functions keep no
 * state.
 */
#include "platform/textscreen/bios_keys.h"

#include <array>

namespace qv::ts {

namespace {

// Scan codes of the US keyboard's keys for the printable ASCII characters, 32 to 126.
constexpr std::array<std::uint8_t, 95> printable_scan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z{|}~
};

// The character of the letter keys by scan code, for Ctrl- and Alt-letters.
std::uint8_t letter_scan(std::uint8_t upper) { return printable_scan[upper - 32]; }

}  // namespace

int kit_key_code(std::uint16_t w) {
  std::uint8_t ch = static_cast<std::uint8_t>(w & 0xFF);
  std::uint8_t sc = static_cast<std::uint8_t>(w >> 8);
  // E0h counts as an extended key only with a scan code: 47E0h gives 256 + 71 = 327, while 00E0h
  // is the plain CP437 character 224.
  if (ch == 0 || (ch == 0xE0 && sc != 0)) return 256 + sc;
  return ch;
}

std::uint16_t bios_word_for_char(std::uint8_t ch) {
  std::uint8_t sc = 0;
  if (ch >= 32 && ch <= 126) {
    sc = printable_scan[ch - 32];
  } else if (ch == 8) {
    sc = 0x0E;
  } else if (ch == 9) {
    sc = 0x0F;
  } else if (ch == 13) {
    sc = 0x1C;
  } else if (ch == 10) {
    sc = 0x1C;  // Ctrl-Enter
  } else if (ch == 27) {
    sc = 0x01;
  } else if (ch >= 1 && ch <= 26) {
    // The branches above must come first: 8, 9, 10 and 13 are also Ctrl-H, I, J and M and would
    // get those letters' scan codes here. Ctrl-C, code 3, becomes 'C' and gives 2E03h.
    sc = letter_scan(static_cast<std::uint8_t>('A' + ch - 1));  // Ctrl-letter
  }
  return static_cast<std::uint16_t>(sc << 8 | ch);
}

std::optional<std::uint16_t> bios_word_for_alt(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
  if (ch >= 'A' && ch <= 'Z') return static_cast<std::uint16_t>(letter_scan(ch) << 8);
  // The digit row runs on from 78h: '1' gives 7800h and '9' 8000h, so '0' follows at 81h.
  if (ch >= '1' && ch <= '9') return static_cast<std::uint16_t>((0x78 + ch - '1') << 8);
  if (ch == '0') return static_cast<std::uint16_t>(0x81 << 8);
  if (ch == '-') return static_cast<std::uint16_t>(0x82 << 8);
  if (ch == '=') return static_cast<std::uint16_t>(0x83 << 8);
  return std::nullopt;
}

std::optional<std::uint16_t> bios_key_word(int code) {
  if (code >= 0 && code < 256) return bios_word_for_char(static_cast<std::uint8_t>(code));
  // Undoes kit_key_code for words with character 0: 315 gives 3B00h.
  if (code >= 256 && code < 512) return static_cast<std::uint16_t>((code - 256) << 8);
  return std::nullopt;
}

}  // namespace qv::ts
