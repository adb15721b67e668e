// The video BIOS (INT 10h) over text-mode video memory: modes 2 and 3 at B800h with eight
// 4 KiB pages, mode 7 at B000h. The page on show is a qv::ts::TextPage over the machine's
// own bytes, so what programs write straight into video memory and what the BIOS writes
// are one picture, which a renderer draws.
//
// Functions: 00h set mode, 01h cursor shape, 02h/03h cursor position, 05h page, 06h/07h
// scroll, 08h read cell, 09h/0Ah write cells, 0Bh border, 0Eh teletype, 0Fh get mode, FEh
// shadow buffer (no multitasker here: ES:DI come back unchanged).
#pragma once

#include <cstdint>

#include "platform/textscreen/text_page.h"

namespace qv::pc {

class Machine;

class BiosVideo {
 public:
  explicit BiosVideo(Machine& m);
  void install();

  // The page on show, with the cursor, its shape and the mode taken from the data area.
  ts::TextPage& display();
  std::uint8_t mode() const;
  std::uint8_t active_page() const;
  bool set_mode(std::uint8_t mode, bool clear = true);
  // Teletype output on the active page, as DOS writes its console.
  void teletype(std::uint8_t ch);
  std::uint8_t border() const;

 private:
  void int10();
  std::uint8_t shown_page() const;  // the active page; mode 7 has only page 0
  std::uint16_t segment_of(std::uint8_t page) const;
  std::uint32_t cell(std::uint8_t page, int row, int col) const;
  void cursor(std::uint8_t page, int& row, int& col) const;
  void set_cursor(std::uint8_t page, int row, int col);
  void scroll(std::uint8_t page, bool up, int lines, std::uint8_t attr, int top, int left, int bottom, int right);
  void teletype_on(std::uint8_t page, std::uint8_t ch);

  Machine& m_;
  ts::TextPage page_;
};

}  // namespace qv::pc
