/*
 * Writes character cells into video memory using the segment and attributes kept in a copy's data.
 * get_video_mode must have filled these in before the writers run, since they only read them.
 */
#include "tw/direct_video.h"

namespace qv::tw {

void get_video_mode(pc::Machine& m, const TwData& d) {
  pc::Registers in;
  in.ax = 0x0F00;
  pc::Registers out = m.call(0x10, in);
  const bool mono = out.al() == 7;
  d.set(at::video_page, out.bh());
  // A page is 100h paragraphs, or 4096 bytes, so page 2 begins at BA00h.
  d.set(at::video_seg, static_cast<std::uint16_t>(mono ? 0xB000 : 0xB800 + out.bh() * 0x100));
  d.set(at::normal_attr, std::uint8_t{mono ? std::uint8_t{0x07} : std::uint8_t{0x1F}});
  d.set(at::reverse_attr, std::uint8_t{mono ? std::uint8_t{0x70} : std::uint8_t{0x71}});
  d.set(at::selch_attr, std::uint8_t{mono ? std::uint8_t{0x0F} : std::uint8_t{0x1B}});
}

void scr_write(const TwData& d, std::uint16_t cell, std::uint16_t offset) {
  d.memory().write16(pc::linear(d.get(at::video_seg), offset), cell);
}

void scr_writes(const TwData& d, std::string_view text, std::uint8_t attr, std::uint16_t offset) {
  for (char c : text) {
    if (c == '\0' || c == '$') return;
    // "A" (41h) in attribute 1Fh makes 1F41h; the low byte is stored first, which puts the
    // character before its attribute.
    scr_write(d, static_cast<std::uint16_t>(attr << 8 | static_cast<std::uint8_t>(c)), offset);
    offset = static_cast<std::uint16_t>(offset + 2);
  }
}

void scr_clear_row(const TwData& d, int row, int col, int count) {
  const auto blank = static_cast<std::uint16_t>(d.get(at::normal_attr) << 8 | ' ');
  for (int i = 0; i < count; ++i) scr_write(d, blank, cell_offset(row, col + i));
}

}  // namespace qv::tw
