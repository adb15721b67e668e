#include "platform/textscreen/key_decoder.h"

#include "platform/textscreen/bios_keys.h"
#include "platform/textscreen/cp437.h"

namespace qv::ts {

namespace {

constexpr std::uint8_t esc = 0x1B;

enum class Mod { none, shift, alt, ctrl };

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl); the PC reports one of them, Alt
// before Ctrl before Shift.
Mod modifier(int m) {
  if (m < 2) return Mod::none;
  int bits = m - 1;
  if (bits & 2) return Mod::alt;
  if (bits & 4) return Mod::ctrl;
  if (bits & 1) return Mod::shift;
  return Mod::none;
}

std::uint16_t ext(std::uint8_t scan) { return static_cast<std::uint16_t>(scan << 8); }

// The cursor-pad keys by name letter with their Ctrl and Alt scan codes.
struct PadKey {
  char name;
  std::uint8_t plain, ctrl, alt;
};
constexpr PadKey pad_keys[] = {
    {'A', 0x48, 0x8D, 0x98},  // Up
    {'B', 0x50, 0x91, 0xA0},  // Down
    {'C', 0x4D, 0x74, 0x9D},  // Right
    {'D', 0x4B, 0x73, 0x9B},  // Left
    {'H', 0x47, 0x77, 0x97},  // Home
    {'F', 0x4F, 0x75, 0x9F},  // End
    {'I', 0x52, 0x92, 0xA2},  // Ins (stands for "ESC [ 2 ~")
    {'X', 0x53, 0x93, 0xA3},  // Del ("ESC [ 3 ~")
    {'U', 0x49, 0x84, 0x99},  // PgUp ("ESC [ 5 ~")
    {'V', 0x51, 0x76, 0xA1},  // PgDn ("ESC [ 6 ~")
};

std::optional<std::uint16_t> pad_key(char name, Mod m) {
  for (const PadKey& k : pad_keys) {
    if (k.name != name) continue;
    if (m == Mod::ctrl) return ext(k.ctrl);
    if (m == Mod::alt) return ext(k.alt);
    return ext(k.plain);
  }
  return std::nullopt;
}

// Function key n (1..12) with a modifier.
std::uint16_t fkey(int n, Mod m) {
  if (n <= 10) {
    std::uint8_t base = scan::f1;
    if (m == Mod::shift) base = scan::shift_f1;
    if (m == Mod::ctrl) base = scan::ctrl_f1;
    if (m == Mod::alt) base = scan::alt_f1;
    return ext(static_cast<std::uint8_t>(base + n - 1));
  }
  std::uint8_t base = 0x85;  // F11, F12
  if (m == Mod::shift) base = 0x87;
  if (m == Mod::ctrl) base = 0x89;
  if (m == Mod::alt) base = 0x8B;
  return ext(static_cast<std::uint8_t>(base + n - 11));
}

// "ESC [ n ~" numbers.
std::optional<std::uint16_t> tilde_key(int n, Mod m) {
  switch (n) {
    case 1: case 7: return pad_key('H', m);
    case 2: return pad_key('I', m);
    case 3: return pad_key('X', m);
    case 4: case 8: return pad_key('F', m);
    case 5: return pad_key('U', m);
    case 6: return pad_key('V', m);
    case 11: case 12: case 13: case 14: case 15: return fkey(n - 10, m);
    case 17: case 18: case 19: case 20: case 21: return fkey(n - 11, m);
    case 23: case 24: return fkey(n - 12, m);
    default: return std::nullopt;
  }
}

std::uint16_t plain_byte(std::uint8_t b) {
  if (b == 0x7F) return 0x0E08;  // Backspace sends DEL on most terminals
  if (b == '\n') return 0x1C0A;  // Ctrl-Enter (Ctrl-J)
  if (b == 0) return 0x0300;     // Ctrl-@ / Ctrl-2
  return bios_word_for_char(b);
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
  buf_.push_back(static_cast<char>(byte));
  decode();
}

void KeyDecoder::delay_passed() {
  if (buf_.empty()) return;
  if (buf_.size() == 1 && static_cast<std::uint8_t>(buf_[0]) == esc) emit(0x011B);
  buf_.clear();
}

std::optional<std::uint16_t> KeyDecoder::next() {
  if (out_.empty()) return std::nullopt;
  std::uint16_t w = out_.front();
  out_.pop_front();
  return w;
}

void KeyDecoder::decode() {
  while (!buf_.empty()) {
    std::uint8_t b = static_cast<std::uint8_t>(buf_[0]);
    if (b == esc) {
      if (!decode_escape()) return;
    } else if (b >= 0x80) {
      if (!decode_utf8()) return;
    } else {
      emit(plain_byte(b));
      buf_.erase(0, 1);
    }
  }
}

bool KeyDecoder::decode_utf8() {
  std::uint8_t b = static_cast<std::uint8_t>(buf_[0]);
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0) {  // a stray continuation byte
    buf_.erase(0, 1);
    return true;
  }
  for (std::size_t i = 1; i < len && i < buf_.size(); ++i) {
    if ((static_cast<std::uint8_t>(buf_[i]) & 0xC0) != 0x80) {  // broken sequence
      buf_.erase(0, i);
      return true;
    }
  }
  if (buf_.size() < len) return false;
  char32_t u = b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) u = (u << 6) | (static_cast<std::uint8_t>(buf_[i]) & 0x3F);
  buf_.erase(0, len);
  if (auto c = unicode_to_cp437(u)) emit(bios_word_for_char(*c));
  return true;
}

bool KeyDecoder::decode_escape() {
  if (buf_.size() < 2) return false;
  std::uint8_t c1 = static_cast<std::uint8_t>(buf_[1]);
  if (c1 == esc) {  // Escape pressed twice, or Escape before a sequence
    emit(0x011B);
    buf_.erase(0, 1);
    return true;
  }
  if (c1 != '[' && c1 != 'O') {  // Alt with a key
    if (auto w = bios_word_for_alt(c1)) {
      emit(*w);
    } else {
      emit(0x011B);
      if (c1 < 0x80) emit(plain_byte(c1));
      else {
        buf_.erase(0, 1);
        return true;
      }
    }
    buf_.erase(0, 2);
    return true;
  }
  // Linux console F1 to F5: ESC [ [ A..E.
  if (c1 == '[' && buf_.size() >= 3 && buf_[2] == '[') {
    if (buf_.size() < 4) return false;
    char f = buf_[3];
    if (f >= 'A' && f <= 'E') emit(fkey(f - 'A' + 1, Mod::none));
    buf_.erase(0, 4);
    return true;
  }
  // Parameters up to the final byte.
  std::size_t i = 2;
  while (i < buf_.size()) {
    std::uint8_t c = static_cast<std::uint8_t>(buf_[i]);
    if (c >= 0x40 && c <= 0x7E) break;
    if (c < 0x20 || c > 0x3F) {  // not a sequence after all: drop what was read
      buf_.erase(0, i);
      return true;
    }
    ++i;
  }
  if (i >= buf_.size()) {
    if (buf_.size() > 16) buf_.clear();  // runaway sequence
    return false;
  }
  char final = buf_[i];
  std::string params = buf_.substr(2, i - 2);
  buf_.erase(0, i + 1);

  int p1 = 0, p2 = 0;
  bool second = false;
  for (char c : params) {
    if (c == ';') {
      second = true;
    } else if (c >= '0' && c <= '9') {
      int& p = second ? p2 : p1;
      p = p * 10 + (c - '0');
    }
  }
  // "ESC O 5 P" style puts the modifier first.
  Mod m = modifier(second ? p2 : (c1 == 'O' ? p1 : 0));

  std::optional<std::uint16_t> w;
  if (final == '~') {
    w = tilde_key(p1, m);
  } else if (final >= 'P' && final <= 'S') {
    w = fkey(final - 'P' + 1, m);
  } else if (final == 'Z') {
    w = 0x0F00;  // Shift-Tab
  } else if (final == 'M' && c1 == 'O') {
    w = 0x1C0D;  // keypad Enter
  } else if (final == 'E') {
    w = static_cast<std::uint16_t>(0x4C00);  // keypad 5
  } else {
    w = pad_key(final, m);
  }
  if (w) emit(*w);
  return true;
}

}  // namespace qv::ts
