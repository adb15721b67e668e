/*
 * Draws the pop-up box straight into video memory and keeps the cells it covered, so that closing
 * it brings the screen back. Box, window and cursor positions live in fields of the image, read
 * afresh through TwData. open_box fills in the geometry and then calls win_up; win_dn puts back
 * the cells and the hardware cursor and relies on that geometry being unchanged. Text goes from
 * win_writes through win_write, which puts one cell and moves the cursor on, wrapping and
 * scrolling at the window's edges.
 */
#include "tw/windows.h"

#include "tw/direct_video.h"
#include "tw/resident.h"
#include "tw/service_calls.h"

namespace qv::tw {

namespace {

// The fields are words, but only the low byte counts: set_field stores 0 to 255, so a negative or
// larger value wraps.
int field(const TwData& d, Field<std::uint16_t> f) { return d.get(f) & 0xFF; }
void set_field(const TwData& d, Field<std::uint16_t> f, int v) { d.set(f, static_cast<std::uint16_t>(v & 0xFF)); }

std::uint32_t cell(const TwData& d, int screen_row, int screen_col) {
  return pc::linear(d.get(at::video_seg), cell_offset(screen_row, screen_col));
}

pc::Registers video(pc::Machine& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  return service(m, 0x10, ax, bx, cx, dx);
}

}  // namespace

void init_windows(pc::Machine& m, const TwData& d) {
  get_video_mode(m, d);
  const pc::Registers c = video(m, 0x0300, static_cast<std::uint16_t>(d.get(at::video_page) << 8));
  d.set(at::old_crsr_row, std::uint16_t{c.dh()});
  d.set(at::old_crsr_col, std::uint16_t{c.dl()});
}

// The window lies one cell inside the frame: with rows = 10 the box covers rows 0 to 9 and the
// window rows 1 to 8, columns 1 to 78.
void open_box(pc::Machine& m, const TwData& d, int rows) {
  init_windows(m, d);
  set_field(d, at::box_row, 0);
  set_field(d, at::box_col, 0);
  set_field(d, at::box_rows, rows);
  set_field(d, at::box_cols, 80);
  set_field(d, at::win_row, 1);
  set_field(d, at::win_col, 1);
  set_field(d, at::win_rows, rows - 2);
  set_field(d, at::win_cols, 78);
  set_field(d, at::crsr_row, 0);
  set_field(d, at::crsr_col, 0);
  win_up(m, d);
}

void win_up(pc::Machine& m, const TwData& d) {
  // Saving has to come before drawing. A second win_up without a win_dn between them would save
  // the box itself over the kept screen.
  move_buffer(d, 0);
  draw_box(d);
  clear_window(m, d);
}

void win_dn(pc::Machine& m, const TwData& d) {
  move_buffer(d, 1);
  video(m, 0x0200, static_cast<std::uint16_t>(d.get(at::video_page) << 8), 0,
        static_cast<std::uint16_t>(field(d, at::old_crsr_row) << 8 | field(d, at::old_crsr_col)));
}

void move_buffer(const TwData& d, int direction) {
  pc::Memory& mem = d.memory();
  const int rows = field(d, at::box_rows), cols = field(d, at::box_cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const std::uint32_t screen = cell(d, field(d, at::box_row) + r, field(d, at::box_col) + c);
      // Cells are packed by the box's own width, two bytes each: row 1, column 2 of an 80-column
      // box lies (80 + 2) * 2 = 164 bytes into the buffer.
      const std::uint32_t saved = d.linear(static_cast<std::uint16_t>(at::save_buffer.at + (r * cols + c) * 2));
      if (direction == 0) mem.write16(saved, mem.read16(screen));
      else mem.write16(screen, mem.read16(saved));
    }
}

void draw_box(const TwData& d) {
  const int top = field(d, at::box_row), left = field(d, at::box_col);
  const int bottom = top + field(d, at::box_rows) - 1, right = left + field(d, at::box_cols) - 1;
  const std::uint16_t attr = static_cast<std::uint16_t>(d.get(at::normal_attr) << 8);
  auto put = [&](int r, int c, std::uint8_t ch) { scr_write(d, static_cast<std::uint16_t>(attr | ch), cell_offset(r, c)); };
  for (int c = left + 1; c < right; ++c) {
    put(top, c, 0xCD);
    put(bottom, c, 0xCD);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, 0xBA);
    put(r, right, 0xBA);
  }
  put(top, left, 0xC9);
  put(top, right, 0xBB);
  put(bottom, left, 0xC8);
  put(bottom, right, 0xBC);
}

void clear_window(pc::Machine& m, const TwData& d) {
  for (int r = 0; r < field(d, at::win_rows); ++r) win_clear_row(d, r);
  win_set_crsr(m, d, 0, 0);
}

void win_clear_row(const TwData& d, int row) {
  scr_clear_row(d, field(d, at::win_row) + row, field(d, at::win_col), field(d, at::win_cols));
}

void scroll_win(pc::Machine& m, const TwData& d) {
  const int top = field(d, at::win_row), left = field(d, at::win_col);
  // INT 10h function 06h scrolls up one line; BH colours the emptied bottom row, and CX and DX
  // hold the corners, both inclusive. A window on rows 1 to 8, columns 1 to 78 gives 0101h and
  // 084Eh.
  video(m, 0x0601, static_cast<std::uint16_t>(d.get(at::normal_attr) << 8), static_cast<std::uint16_t>(top << 8 | left),
        static_cast<std::uint16_t>((top + field(d, at::win_rows) - 1) << 8 | (left + field(d, at::win_cols) - 1)));
}

int crsr_row(const TwData& d) { return field(d, at::crsr_row); }
int crsr_col(const TwData& d) { return field(d, at::crsr_col); }

void win_set_crsr(pc::Machine& m, const TwData& d, int row, int col) {
  set_field(d, at::crsr_row, row);
  set_field(d, at::crsr_col, col);
  adj_bios_crsr(m, d);
}

void adj_bios_crsr(pc::Machine& m, const TwData& d) {
  const int row = field(d, at::win_row) + crsr_row(d), col = field(d, at::win_col) + crsr_col(d);
  video(m, 0x0200, static_cast<std::uint16_t>(d.get(at::video_page) << 8), 0, static_cast<std::uint16_t>(row << 8 | col));
}

void inc_crsr_row(pc::Machine& m, const TwData& d) {
  // On the last row the cursor stays where it is and the text moves up instead.
  if (crsr_row(d) + 1 < field(d, at::win_rows)) set_field(d, at::crsr_row, crsr_row(d) + 1);
  else scroll_win(m, d);
  adj_bios_crsr(m, d);
}

void inc_crsr_col(pc::Machine& m, const TwData& d) {
  if (crsr_col(d) + 1 < field(d, at::win_cols)) {
    set_field(d, at::crsr_col, crsr_col(d) + 1);
    adj_bios_crsr(m, d);
    return;
  }
  // Past the last column the cursor goes to column 0 a row down, so writing the bottom right cell
  // already scrolls the window.
  set_field(d, at::crsr_col, 0);
  inc_crsr_row(m, d);
}

void win_write(pc::Machine& m, const TwData& d, char c, std::uint8_t attr) {
  // A line feed keeps the column; text meant to start at the left edge needs a carriage return
  // too.
  if (c == '\n') return inc_crsr_row(m, d);
  if (c == '\r') {
    set_field(d, at::crsr_col, 0);
    return adj_bios_crsr(m, d);
  }
  scr_write(d, static_cast<std::uint16_t>(attr << 8 | static_cast<std::uint8_t>(c)),
            cell_offset(field(d, at::win_row) + crsr_row(d), field(d, at::win_col) + crsr_col(d)));
  inc_crsr_col(m, d);
}

void win_writes(pc::Machine& m, const TwData& d, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    if (c == '\0' || c == '$') return;
    win_write(m, d, c, attr);
  }
}

void highlight(pc::Machine& m, const TwData& d, std::uint8_t attr, int row, int col, int count) {
  // The attribute is the second byte of a cell, hence the + 1. The count is not clipped, so col +
  // count must stay within win_cols or the frame is recoloured.
  for (int i = 0; i < count; ++i)
    d.memory().write8(cell(d, field(d, at::win_row) + row, field(d, at::win_col) + col + i) + 1, attr);
  win_set_crsr(m, d, row, col);
}

void highlight_row(pc::Machine& m, const TwData& d, int row, std::uint8_t attr) {
  highlight(m, d, attr, row, 0, field(d, at::win_cols));
}

std::uint16_t read_key(pc::Machine& m, const TwData& d) { return call_old_16(m, d, d.get(at::base_key_func)).ax; }

}  // namespace qv::tw
