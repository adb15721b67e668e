/*
 * Turns strings into DOS and video BIOS calls. The string printers and say() all end in three
 * primitives that test the quiet flag themselves, so callers need no test. Text for function 09h
 * is first copied into the program's own segment, because DOS takes its address in DS:DX.
 */
#include "tw/console.h"

namespace qv::tw {

void Console::_dos_prints(std::string_view text) {
  if (quiet_) return;
  // In pieces that fit the scratch area with their "$".
  while (!text.empty()) {
    // A text exactly as long as the area goes out in two calls: all but its last character, then
    // that one.
    std::string_view piece = text.substr(0, at::console_text.size - 1);
    text.remove_prefix(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i)
      own_.memory().write8(own_.linear(static_cast<std::uint16_t>(at::console_text.at + i)), static_cast<std::uint8_t>(piece[i]));
    own_.memory().write8(own_.linear(static_cast<std::uint16_t>(at::console_text.at + piece.size())), '$');
    pc::Registers in;
    in.ax = 0x0900;
    in.ds = own_.segment();
    in.dx = at::console_text.at;
    m_.call(0x21, in);
  }
}

void Console::_dos_printc(char c) {
  if (quiet_) return;
  pc::Registers in;
  in.ax = 0x0200;
  in.dx = static_cast<std::uint8_t>(c);
  m_.call(0x21, in);
}

void Console::_bios_printc(char c, std::uint8_t attr) {
  if (quiet_) return;
  pc::Registers in;
  in.ax = static_cast<std::uint16_t>(0x0900 | static_cast<std::uint8_t>(c));
  in.bx = attr;
  in.cx = 1;
  m_.call(0x10, in);
  in = pc::Registers{};
  // Function 09h leaves the cursor where it was, so its position is read here and set one column
  // further; without that the next character would overwrite this one.
  in.ax = 0x0300;
  pc::Registers cursor = m_.call(0x10, in);
  in.ax = 0x0200;
  in.dx = static_cast<std::uint16_t>(cursor.dx + 1);
  m_.call(0x10, in);
}

void Console::dos_print_asciiz(std::string_view text) {
  for (char c : text) {
    if (c == '\0') return;
    _dos_printc(c);
  }
}

void Console::dos_attr_print_asciiz(std::string_view text) {
  for (char c : text) {
    if (c == '\0') return;
    _bios_printc(c, 0x70);
  }
}

void Console::say(std::string_view text) {
  _dos_prints(text);
  _dos_prints("\r\n");
}

}  // namespace qv::tw
