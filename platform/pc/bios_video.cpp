/*
 * Serves INT 10h by working on video memory and on the BIOS data area, where the mode, active
 * page, cursors and cursor shape are kept. Only page_ is held in the object, so a program that
 * pokes those bytes is obeyed at the next call. int10 decodes the registers and passes the larger
 * jobs to set_mode, scroll and teletype_on, which reach a character through segment_of and cell.
 * install has to come first, because its set_mode fills in the data area that the rest reads.
 */
#include "platform/pc/bios_video.h"

#include <algorithm>

#include "platform/pc/bios_data_area.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

namespace {

constexpr int rows = ts::page_rows;
constexpr int cols = ts::page_cols;
constexpr std::uint16_t page_size = 0x1000;

std::span<std::uint8_t, ts::page_bytes> page_span(Memory& mem, std::uint16_t segment) {
  return std::span<std::uint8_t, ts::page_bytes>(mem.view(linear(segment, 0), ts::page_bytes).data(),
                                                ts::page_bytes);
}

}  // namespace

BiosVideo::BiosVideo(Machine& m) : m_(m), page_(page_span(m.memory(), map::colour_video)) {}

void BiosVideo::install() {
  m_.install_system_vector(0x10, map::bios_segment, map::bios_stub_area, [this](Machine&) { int10(); });
  set_mode(m_.config().mono_adapter ? 7 : 3);
}

std::uint8_t BiosVideo::mode() const { return m_.memory().read8(bda::at(bda::video_mode)); }

std::uint8_t BiosVideo::active_page() const { return m_.memory().read8(bda::at(bda::active_page)); }

std::uint8_t BiosVideo::shown_page() const { return mode() == 7 ? 0 : active_page(); }

std::uint8_t BiosVideo::border() const { return m_.memory().read8(bda::at(bda::palette)); }

// Pages are spaced in paragraphs: 1000h bytes shifted right by 4 is 100h, so page 2 starts at
// B800h + 200h = BA00h. The mask keeps a page number from outside within the eight pages.
std::uint16_t BiosVideo::segment_of(std::uint8_t page) const {
  if (mode() == 7) return map::mono_video;
  return static_cast<std::uint16_t>(map::colour_video + (page & 7) * (page_size >> 4));
}

// Address of the character byte; its attribute is the byte after it. Row and column are not
// checked here, so callers test them first.
std::uint32_t BiosVideo::cell(std::uint8_t page, int row, int col) const {
  return linear(segment_of(page), static_cast<std::uint16_t>((row * cols + col) * 2));
}

// The row is the high byte and the column the low one: 0A05h is row 10, column 5. A program may
// have stored a position off the screen, so callers check before they touch a cell.
void BiosVideo::cursor(std::uint8_t page, int& row, int& col) const {
  std::uint16_t w = m_.memory().read16(bda::at(static_cast<std::uint16_t>(bda::cursor_positions + (page & 7) * 2)));
  row = w >> 8;
  col = w & 0xFF;
}

void BiosVideo::set_cursor(std::uint8_t page, int row, int col) {
  m_.memory().write16(bda::at(static_cast<std::uint16_t>(bda::cursor_positions + (page & 7) * 2)),
                      static_cast<std::uint16_t>(((row & 0xFF) << 8) | (col & 0xFF)));
}

// The text is live, but the page binding, cursor, shape and mode are taken at the moment of the
// call. Call it again after a mode, page or cursor change instead of keeping the reference.
ts::TextPage& BiosVideo::display() {
  std::uint8_t page = shown_page();
  page_.rebind(page_span(m_.memory(), segment_of(page)));
  int row, col;
  cursor(page, row, col);
  page_.set_cursor(row, col);
  std::uint16_t shape = m_.memory().read16(bda::at(bda::cursor_shape));
  page_.set_cursor_shape(ts::CursorShape{static_cast<std::uint8_t>(shape >> 8),
                                         static_cast<std::uint8_t>(shape & 0xFF)});
  page_.set_mode(static_cast<ts::VideoMode>(mode()));
  page_.set_adapter(m_.config().mono_adapter ? ts::Adapter::mda : ts::Adapter::vga);
  return page_;
}

// A refused mode returns false before anything is written, so the old mode stays intact. A mono
// machine takes mode 7 alone, while a colour machine takes 2, 3 and 7.
bool BiosVideo::set_mode(std::uint8_t requested, bool clear) {
  if (requested != 2 && requested != 3 && requested != 7) return false;
  if (m_.config().mono_adapter && requested != 7) return false;
  Memory& mem = m_.memory();
  mem.write8(bda::at(bda::video_mode), requested);
  mem.write16(bda::at(bda::video_columns), cols);
  mem.write16(bda::at(bda::video_page_size), page_size);
  mem.write16(bda::at(bda::video_page_start), 0);
  mem.write8(bda::at(bda::video_rows), rows - 1);
  for (int p = 0; p < 8; ++p) set_cursor(static_cast<std::uint8_t>(p), 0, 0);
  mem.write8(bda::at(bda::active_page), 0);
  bool mono = requested == 7;
  mem.write16(bda::at(bda::cursor_shape), mono ? 0x0B0C : 0x0607);
  mem.write16(bda::at(bda::crtc_port), mono ? 0x3B4 : 0x3D4);
  // The two values differ in bit 2. Both have bit 3 set, so a mode set also turns the display back
  // on.
  std::uint8_t control = requested == 2 ? 0x2D : 0x29;
  mem.write8(bda::at(bda::mode_control), control);
  m_.crt().set_mode_control(control);
  std::uint16_t equipment = mem.read16(bda::at(bda::equipment));
  // Bits 4 and 5 of the equipment word name the display type, 30h for mono and 20h for 80-column
  // colour; the other bits are kept.
  equipment = static_cast<std::uint16_t>((equipment & ~0x30) | (mono ? 0x30 : 0x20));
  mem.write16(bda::at(bda::equipment), equipment);
  if (clear) {
    std::uint32_t base = linear(mono ? map::mono_video : map::colour_video, 0);
    // In colour all eight pages are blanked, 8 * 1000h = 8000h bytes, not just page 0, so a later
    // page switch shows no old text.
    std::size_t bytes = mono ? page_size : page_size * 8;
    for (std::size_t i = 0; i < bytes; i += 2) {
      mem.write8(base + static_cast<std::uint32_t>(i), ' ');
      mem.write8(base + static_cast<std::uint32_t>(i + 1), 0x07);
    }
  }
  return true;
}

void BiosVideo::scroll(std::uint8_t page, bool up, int lines, std::uint8_t attr, int top, int left, int bottom,
                       int right) {
  bottom = std::min(bottom, rows - 1);
  right = std::min(right, cols - 1);
  if (top > bottom || left > right) return;
  Memory& mem = m_.memory();
  int height = bottom - top + 1;
  // A count of 0, or one larger than the window, blanks the whole window: lines becomes height,
  // and the copy loops below then have nothing to do.
  if (lines <= 0 || lines > height) lines = height;
  auto copy_row = [&](int from, int to) {
    for (int c = left; c <= right; ++c) {
      mem.write16(cell(page, to, c), mem.read16(cell(page, from, c)));
    }
  };
  auto blank_row = [&](int r) {
    for (int c = left; c <= right; ++c) {
      mem.write8(cell(page, r, c), ' ');
      mem.write8(cell(page, r, c) + 1, attr);
    }
  };
  // The copy runs in the direction that reads each row before it is overwritten. Scrolling rows 0
  // to 24 up by 1 copies row 1 to 0, then 2 to 1, and so on to 24 to 23, and then blanks row 24.
  // Going down starts at the bottom for the same reason.
  if (up) {
    for (int r = top; r + lines <= bottom; ++r) copy_row(r + lines, r);
    for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r);
  } else {
    for (int r = bottom; r - lines >= top; --r) copy_row(r - lines, r);
    for (int r = top; r < top + lines; ++r) blank_row(r);
  }
}

void BiosVideo::teletype(std::uint8_t ch) { teletype_on(shown_page(), ch); }

void BiosVideo::teletype_on(std::uint8_t page, std::uint8_t ch) {
  Memory& mem = m_.memory();
  int row, col;
  cursor(page, row, col);
  switch (ch) {
    case 0x07:
      m_.speaker().bios_beep();
      // The bell returns at once, leaving the cursor where it was.
      return;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      // Only the character is written, so the cell keeps the colour it had. The cursor still
      // advances when it was off the screen and nothing could be drawn.
      if (row < rows && col < cols) mem.write8(cell(page, row, col), ch);
      if (++col >= cols) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row >= rows) {
    row = rows - 1;
    // The new bottom line takes its attribute from the old one, at the cursor's column, and this
    // must be read before the scroll moves that row. The min covers a cursor that a program put
    // past the right edge.
    std::uint8_t attr = mem.read8(cell(page, row, std::min(col, cols - 1)) + 1);
    scroll(page, true, 1, attr, 0, 0, rows - 1, cols - 1);
  }
  set_cursor(page, row, col);
}

void BiosVideo::int10() {
  Registers& r = m_.regs();
  Memory& mem = m_.memory();
  auto page_arg = [&] { return mode() == 7 ? std::uint8_t{0} : static_cast<std::uint8_t>(r.bh() & 7); };
  switch (r.ah()) {
    case 0x00:
      // Bit 7 of AL asks for video memory to be kept: 83h sets mode 3 without clearing.
      set_mode(static_cast<std::uint8_t>(r.al() & 0x7F), (r.al() & 0x80) == 0);
      return;
    case 0x01:
      // CL goes to the low byte and CH to the high one, so function 03h can return the word in CX
      // unchanged.
      mem.write8(bda::at(bda::cursor_shape), r.cl());
      mem.write8(bda::at(bda::cursor_shape + 1), r.ch());
      return;
    case 0x02:
      set_cursor(page_arg(), r.dh(), r.dl());
      return;
    case 0x03: {
      int row, col;
      cursor(page_arg(), row, col);
      r.set_dh(static_cast<std::uint8_t>(row));
      r.set_dl(static_cast<std::uint8_t>(col));
      r.cx = mem.read16(bda::at(bda::cursor_shape));
      return;
    }
    case 0x05:
      if (r.al() < (mode() == 7 ? 1 : 8)) {
        mem.write8(bda::at(bda::active_page), r.al());
        // Page 2 gives a start offset of 2 * 1000h = 2000h.
        mem.write16(bda::at(bda::video_page_start), static_cast<std::uint16_t>(r.al() * page_size));
      }
      return;
    case 0x06:
    case 0x07:
      scroll(shown_page(), r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      return;
    case 0x08: {
      int row, col;
      cursor(page_arg(), row, col);
      // The word read puts the character in AL and the attribute in AH. With the cursor off the
      // screen AX stays as it was.
      if (row < rows && col < cols) r.ax = mem.read16(cell(page_arg(), row, col));
      return;
    }
    case 0x09:
    case 0x0A: {
      int row, col;
      std::uint8_t page = page_arg();
      cursor(page, row, col);
      // The run flows over row ends but stops at the end of the page, and the cursor does not
      // move. Function 0Ah leaves the attributes alone.
      for (int n = 0; n < r.cx; ++n) {
        int at = row * cols + col + n;
        if (at >= rows * cols) break;
        std::uint32_t a = cell(page, at / cols, at % cols);
        mem.write8(a, r.al());
        if (r.ah() == 0x09) mem.write8(a + 1, r.bl());
      }
      return;
    }
    case 0x0B:
      if (r.bh() == 0) mem.write8(bda::at(bda::palette), static_cast<std::uint8_t>(r.bl() & 0x1F));
      return;
    case 0x0E:
      teletype(r.al());
      return;
    case 0x0F:
      r.set_al(mode());
      r.set_ah(cols);
      r.set_bh(active_page());
      return;
    default:
      return;  // FEh and everything else: nothing changes
  }
}

}  // namespace qv::pc
