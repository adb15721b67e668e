/*
 * Copies the page on show into a text buffer, with a status byte in the machine's memory as the
 * guard against re-entry: it is tested first, set to 1 before the rows are walked and cleared
 * after the last one.
 */
#include "platform/pc/bios_print_screen.h"

#include "platform/pc/bios_video.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

void PrintScreen::install() {
  m_.install_system_vector(0x05, map::bios_segment, map::bios_stub_area, [this](Machine&) { int05(); });
}

void PrintScreen::int05() {
  Memory& mem = m_.memory();
  const std::uint32_t status = linear(map::print_screen_status_segment, 0);
  if (mem.read8(status) == 1) return;
  if (m_.config().printers <= 0) {
    mem.write8(status, 0xFF);
    return;
  }
  mem.write8(status, 1);
  ++count_;
  const ts::TextPage& page = m_.video().display();
  for (int row = 0; row < ts::page_rows; ++row) {
    std::string line;
    for (int col = 0; col < ts::page_cols; ++col) line.push_back(static_cast<char>(page.at(row, col).ch));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    printed_ += line;
    // A blank row still gives its CR LF, so the row positions survive on paper.
    printed_ += "\r\n";
  }
  mem.write8(status, 0);
}

}  // namespace qv::pc
