/*
 * Moves text through the shared work line: a handler fills it, show_text cuts it to the window,
 * stores it in a buffer or the overlay, and redisplays it. The redisplay range is shared state
 * too, so it is set before the flush. Blank runs and the exit word take the same path, while
 * blank_row_end writes its cells directly.
 */
#include "screenres/show_text.h"

#include <algorithm>

#include "screenres/colours.h"
#include "screenres/message_line.h"
#include "screenres/overlay.h"
#include "screenres/redisplay.h"
#include "screenres/request_codes.h"
#include "screenres/windows.h"

namespace qv::ksc {

std::string work_line(const Resident& r) { return r.text(state::work_line); }

void set_work_line(const Resident& r, std::string_view text) {
  // The area has one byte more than the text limit, for the closing NUL; longer text is cut
  // without a status.
  r.set_text(Area{state::work_line.at, work_line_length + 1}, text.substr(0, work_line_length));
}

ShowFlags request_flags(const Request& q) { return ShowFlags{redisplay_wanted(q), to_layer(q), to_layer(q)}; }

void set_text_range(const Resident& r, const Window& w, int row, int column, int length) {
  const int start = (w.get(window::inner_top) + row) * screen_cols + w.get(window::inner_left) + column;
  set_redisplay_range(r, start, start + length);
}

void clip_text(const Resident& r, const Window& w, int column, int length) {
  const int limit = w.get(window::width) - w.border();
  // In a borderless window 20 wide, 8 characters at column 15 keep 5. The floor of 0 matters for a
  // column past the limit, since a negative count would become a huge size and keep the whole
  // text.
  if (column + length > limit) set_work_line(r, work_line(r).substr(0, static_cast<std::size_t>(std::max(limit - column, 0))));
}

int show_text(const Resident& r, const Window& w, int row, int column, std::uint8_t colour, ShowFlags flags) {
  const int length = static_cast<int>(work_line(r).size());
  // The range takes the length before clipping, and it stays set even when a later check returns a
  // status.
  set_text_range(r, w, row, column, length);
  clip_text(r, w, column, length);
  if (flags.to_buffer) {
    if (int status = check_position(row, column, w)) return status;
    if (int status = window_write(r, work_line(r), colour, w, row, column)) return status;
  } else {
    // Overlay text lies on the screen, or nowhere.
    if (row < 0 || row >= screen_rows || column < 0 || column >= screen_cols) return 41;
    // Read again, since clip_text may have shortened the stored line.
    const std::string text = work_line(r);
    overlay_write(r, row, column, static_cast<int>(text.size()), colour, text);
  }
  if (!flags.redisplay) return 0;
  if (flags.all_layers) flush_screen(r);
  else flush_quick(r);
  return 0;
}

int blank_run(const Resident& r, std::uint8_t colour, const Window& w, const Request& q, int count) {
  if (count < 0 || count > work_line_length) return 99;
  set_work_line(r, std::string(static_cast<std::size_t>(count), ' '));
  ShowFlags flags = request_flags(q);
  // IN shows its blanks whatever the request's redisplay byte says.
  if (q.request_number == request::IN) flags.redisplay = true;
  return show_text(r, w, request_row(q), request_column(q), colour, flags);
}

void blank_row_end(const Resident& r, const Request& q, int row, int column) {
  // The flush below needs its own range in the shared state, so the caller's is saved here and put
  // back last.
  const CellRange kept = redisplay_range(r);
  const std::uint8_t fill = colour_lookup(r, "99999", 0, 0);
  blank_fill(r, row, column, screen_cols - column, fill);
  const int start = row * screen_cols + column;
  if (q.capital_code) {
    const Window base = Window::of(r, -1);
    fill_cells(r, screen_cols - column, blank_cell(fill), base.cell_offset(row, column));
  }
  set_redisplay_range(r, start, (row + 1) * screen_cols);
  flush_screen(r);
  set_redisplay_range(r, kept.start, kept.end);
}

void fill_cells(const Resident& r, int count, std::uint16_t cell, std::uint16_t destination) {
  for (int i = 0; i < count; ++i) r.set_u16(static_cast<std::uint16_t>(destination + 2 * i), cell);
}

void read_shadow_text(const Resident& r, int row, int column, int count) {
  const Window base = Window::of(r, -1);
  const std::uint16_t shadow = r.u16(data::shadow_ref);
  std::string text;
  for (int i = 0; i < count; ++i) {
    // Row 3, column 78 and count 4 give cells 318 to 321, the last two being columns 0 and 1 of
    // row 4.
    const int cell = row * screen_cols + column + i, at_row = cell / screen_cols;
    std::uint16_t v = blank_cell(0);
    if (cell >= 0 && cell < screen_cells)
      v = at_row == message_row ? base.cell(at_row, cell % screen_cols) : r.u16(static_cast<std::uint16_t>(shadow + 2 * cell));
    text.push_back(static_cast<char>(v & 0xFF));
  }
  set_work_line(r, text);
}

int show_exit_word(const Resident& r, std::uint8_t colour, const Window& w, const Request& q) {
  set_work_line(r, "EXIT");
  ShowFlags flags = request_flags(q);
  flags.redisplay = true;
  return show_text(r, w, request_row(q), request_column(q), colour, flags);
}

}  // namespace qv::ksc
