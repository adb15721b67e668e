/*
 * Takes window records from the template to an open window and back. init_window fills a record
 * from the control area, open_window derives the interior, takes an arena buffer and an open-table
 * slot and paints fill and border, and close_window gives buffer and slot back. The display stack
 * is separate; open_on_top and take_down join the two. Edges in a record are 0-based screen
 * positions, while cells are counted from the window's own corner.
 */
#include "screenres/windows.h"

#include <algorithm>

#include "screenres/arena.h"
#include "screenres/borders.h"
#include "screenres/colours.h"
#include "screenres/errors.h"
#include "screenres/overlay.h"
#include "screenres/window_stack.h"

namespace qv::ksc {

namespace {

constexpr int open_slots = 16;

void set_rectangle(const Window& w, int top, int bottom, int left, int right) {
  w.set(window::top, top);
  w.set(window::bottom, bottom);
  w.set(window::left, left);
  w.set(window::right, right);
}

void set_template(const Resident& r, const Window& w) {
  r.memory().fill(r.at(w.record()), window::size, 0);
  set_rectangle(w, 0, screen_rows - 1, 0, screen_cols - 1);
  // -1 because 0 is a valid slot and a valid stack position.
  w.set(window::open_slot, -1);
  w.set(window::stack_position, -1);
}

std::uint16_t slot_at(int slot) { return static_cast<std::uint16_t>(state::open_table.at + 2 * slot); }

int take_slot(const Resident& r, const Window& w) {
  for (int slot = 0; slot < open_slots; ++slot)
    if (!r.u16(slot_at(slot))) {
      r.set_u16(slot_at(slot), w.record());
      return slot;
    }
  return -1;
}

// The later slots move down, and their windows learn their new slots.
void give_up_slot(const Resident& r, const Window& w) {
  const int slot = w.get(window::open_slot);
  // The table must name this window at that slot; otherwise a stale number would throw out another
  // window's entry.
  if (slot >= 0 && slot < open_slots && r.u16(slot_at(slot)) == w.record()) {
    for (int i = slot; i + 1 < open_slots; ++i) {
      const std::uint16_t rec = r.u16(slot_at(i + 1));
      r.set_u16(slot_at(i), rec);
      if (rec) Window(r, rec).set(window::open_slot, i);
    }
    r.set_u16(slot_at(open_slots - 1), 0);
  }
  w.set(window::open_slot, -1);
}

void fill_buffer(const Window& w, std::uint8_t fill) {
  for (int row = 0; row < w.get(window::height); ++row)
    for (int col = 0; col < w.get(window::width); ++col) w.set_cell(row, col, blank_cell(fill));
}

// A field of the control area within its range, or nothing.
bool field_in(const Request& q, std::uint16_t at, int width, int low, int high, int& v) {
  const int read = q.p2.digits(at, width);
  if (read < low || read > high) return false;
  v = read;
  return true;
}

int fail(const Resident& r, int number, int line) { return record_error(r, number, line, module::screen3); }

}  // namespace

void init_windows(const Resident& r) {
  for (int k = -1; k < 10; ++k) set_template(r, Window::of(r, k));
}

// Fills the record directly, as no control area is passed in. The open flag is set last, so a
// failed allocation leaves the base screen closed.
int open_base_screen(const Resident& r) {
  const Window base = Window::of(r, -1);
  base.set(window::kind, no_border);
  set_rectangle(base, 0, screen_rows - 1, 0, screen_cols - 1);
  base.set(window::inner_top, 0);
  base.set(window::inner_bottom, screen_rows - 1);
  base.set(window::inner_left, 0);
  base.set(window::inner_right, screen_cols - 1);
  base.set(window::width, screen_cols);
  base.set(window::inner_width, screen_cols);
  base.set(window::height, screen_rows);
  base.set(window::inner_height, screen_rows);
  const std::uint16_t cells = arena_alloc(r, screen_cells, 2);
  if (!cells) return 100;
  base.set(window::cells, cells);
  base.set(window::open_slot, take_slot(r, base));
  reset_class(r, 0, "00255");
  const std::uint8_t fill = colour_lookup(r, "00255", 0, 0);
  set_palette_entry(r, 0, 1, palette_entry(r, 0, 0));
  fill_buffer(base, fill);
  base.set(window::open, 1);
  return 0;
}

void init_window(const Resident& r, const Window& w, const Request& q, int k) {
  // Must come before the template, which zeroes the buffer's offset and would leave the arena
  // block with no owner to free it.
  if (w.get(window::cells)) close_window(r, w);
  set_template(r, w);
  int v = 0;
  if (q.p2.ch(p2::no_border) == '1') {
    w.set(window::kind, no_border);
  } else if (q.p2.byte(p2::title) != 0) {
    w.set(window::kind, titled_border);
    const std::uint16_t title = reset_title_record(r, k);
    w.set(window::title, title);
    std::string text = q.p2.text(p2::title, 80);
    text = text.substr(0, text.find('\0'));
    // A title of blanks only ends up empty: find_last_not_of gives npos, and npos + 1 is 0.
    text.erase(text.find_last_not_of(' ') + 1);
    set_title_text(r, title, text);
    // The eight characters sit one 3-byte field later than for a plain border: the first is read
    // at offset 3 here and at 0 there.
    for (int i = 0; i < 8; ++i)
      if (field_in(q, static_cast<std::uint16_t>(p2::border_chars + 3 * (i + 1)), 3, 32, 255, v))
        r.set_u16(static_cast<std::uint16_t>(title + title_record::chars + 2 * i), static_cast<std::uint16_t>(v));
    if (field_in(q, p2::stretch, 2, 0, 80, v)) r.set_u16(static_cast<std::uint16_t>(title + title_record::stretch), static_cast<std::uint16_t>(v));
  } else {
    w.set(window::kind, plain_border);
    const std::uint16_t table = reset_border_table(r, k);
    w.set(window::border_chars, table);
    for (int i = 0; i < 8; ++i)
      if (field_in(q, static_cast<std::uint16_t>(p2::border_chars + 3 * i), 3, 32, 255, v))
        r.set_u16(static_cast<std::uint16_t>(table + 2 * i), static_cast<std::uint16_t>(v));
  }
  // The control area counts from 1: row 1 becomes 0 and row 25 becomes 24. A 0 is out of range and
  // keeps the template's edge.
  if (field_in(q, p2::top, 2, 1, screen_rows, v)) w.set(window::top, v - 1);
  if (field_in(q, p2::bottom, 2, 1, screen_rows, v)) w.set(window::bottom, v - 1);
  if (field_in(q, p2::left, 2, 1, screen_cols, v)) w.set(window::left, v - 1);
  if (field_in(q, p2::right, 2, 1, screen_cols, v)) w.set(window::right, v - 1);
  if (w.get(window::kind) == titled_border) fit_title(r, w);
  const std::uint16_t margins[4] = {window::left_margin, window::right_margin, window::top_margin, window::bottom_margin};
  for (int i = 0; i < 4; ++i)
    if (field_in(q, static_cast<std::uint16_t>(p2::margins + 2 * i), 2, 0, i < 2 ? screen_cols : screen_rows, v))
      w.set(margins[i], v);
}

int open_window(const Resident& r, const Window& w, const Request& q) {
  if (w.get(window::open)) return fail(r, 24, 227);
  const int top = w.get(window::top), bottom = w.get(window::bottom);
  const int left = w.get(window::left), right = w.get(window::right);
  // A window needs at least two rows and two columns and must touch the screen; one that hangs
  // over an edge, such as rows 10 to 30, still passes.
  if (top >= screen_rows || bottom < 0 || left >= screen_cols || right < 0 || top >= bottom || left >= right)
    return fail(r, 1, 238);
  w.set(window::height, bottom - top + 1);
  w.set(window::width, right - left + 1);
  if (w.get(window::height) > screen_rows || w.get(window::width) > screen_cols) return fail(r, 13, 245);
  // The record may still be on the stack from an earlier opening. Not being there is no failure
  // here, so the result is dropped.
  unstack_window(r, w);

  const int b = w.border();
  // With left 10, right 49, both margins 2 and b = 1, the interior runs from column 13 to 46: 34
  // of the window's 40 columns.
  w.set(window::inner_left, left + w.get(window::left_margin) + b);
  w.set(window::inner_right, right - w.get(window::right_margin) - b);
  w.set(window::inner_top, top + w.get(window::top_margin) + b);
  w.set(window::inner_bottom, bottom - w.get(window::bottom_margin) - b);
  const int inner_top = w.get(window::inner_top), inner_bottom = w.get(window::inner_bottom);
  const int inner_left = w.get(window::inner_left), inner_right = w.get(window::inner_right);
  if (inner_top > inner_bottom || inner_left > inner_right || inner_top < top || inner_bottom > bottom ||
      inner_left < left || inner_right > right)
    return 1;
  w.set(window::inner_height, inner_bottom - inner_top + 1);
  w.set(window::inner_width, inner_right - inner_left + 1);
  if (w.get(window::inner_height) > screen_rows || w.get(window::inner_width) > screen_cols) return fail(r, 13, 267);
  if (w.get(window::inner_height) < 1 || w.get(window::inner_width) < 1) return fail(r, 9, 273);

  const std::uint16_t cells =
      arena_alloc(r, static_cast<std::uint16_t>(w.get(window::width) * w.get(window::height)), 2);
  if (!cells) return fail(r, 100, 283);
  w.set(window::cells, cells);
  const int slot = take_slot(r, w);
  w.set(window::open_slot, slot);
  if (slot < 0) fail(r, 15, 295);

  const std::string window_colour = colour_field(q, p2::window_colour);
  reset_class(r, q.colour_class, window_colour);
  const std::uint8_t fill = colour_lookup(r, window_colour, q.colour_class, 0);
  set_palette_entry(r, q.colour_class, 1, palette_entry(r, q.colour_class, 0));
  // Fills the whole buffer, border cells included, so it has to precede the border drawing.
  fill_buffer(w, fill);
  int drawn = 0;
  if (w.get(window::kind) == titled_border) drawn = draw_titled_border(r, w, q);
  else if (w.get(window::kind) == plain_border) draw_plain_border(r, w, q);
  // A window that cannot open gives back what it took.
  if (drawn) {
    // Works on a window not yet marked open, since close_window goes by the buffer offset and the
    // slot, not by the open flag.
    close_window(r, w);
    return fail(r, drawn, 323);
  }
  if (slot < 0) {
    close_window(r, w);
    return fail(r, 15, 328);
  }
  // Left until nothing can fail any more, so that a refused window does not disturb the overlay.
  erase_under_window(r, w);
  w.set(window::open, 1);
  return 0;
}

// Does not touch the display stack: a window still stacked stays listed there without a buffer.
// Buffer offset and slot are reset, so a second call finds nothing to give back.
void close_window(const Resident& r, const Window& w) {
  if (const auto cells = static_cast<std::uint16_t>(w.get(window::cells))) {
    arena_free(r, cells);
    w.set(window::cells, 0);
  }
  give_up_slot(r, w);
  w.set(window::open, 0);
}

int open_on_top(const Resident& r, const Window& w, const Request& q) {
  init_window(r, w, q, w.index());
  if (int status = open_window(r, w, q)) return status;
  // Asks for the top, which stack_window lowers to the first empty position. open_window cleans up
  // after its own failures, but by now the window is open and must be closed here.
  if (int status = stack_window(r, stack_positions - 1, w)) {
    close_window(r, w);
    return status;
  }
  return 0;
}

int take_down(const Resident& r, const Window& w) {
  const int status = unstack_window(r, w);
  close_window(r, w);
  return status;
}

CellPosition cell_position(const Window& w, int row, int column, bool from_border) {
  // Skips just the border cell and ignores the margins. With a border and a top margin of 2, row 0
  // is buffer row 1 here but row 3 below.
  if (from_border && w.border()) return CellPosition{row + 1, column + 1};
  return CellPosition{w.get(window::inner_top) - w.get(window::top) + row,
                      w.get(window::inner_left) - w.get(window::left) + column};
}

// Tests against the whole buffer, not the interior, so border and margins count as inside: row -1
// of a bordered window without margins lands on buffer row 0 and passes.
int check_position(int row, int column, const Window& w, bool from_border) {
  const CellPosition c = cell_position(w, row, column, from_border);
  return c.row >= 0 && c.row < w.get(window::height) && c.column >= 0 && c.column < w.get(window::width) ? 0 : 41;
}

int window_write(const Resident& r, std::string_view text, std::uint8_t colour, const Window& w, int row, int column,
                 bool from_border) {
  if (!w.has_buffer()) return 59;
  if (check_position(row, column, w, from_border)) return 41;
  const CellPosition c = cell_position(w, row, column, from_border);
  text = text.substr(0, text.find('\0'));
  // Text is cut at the right edge, not wrapped: from column 35 of a 40-column window at most 5
  // characters are written.
  const int n = std::min(static_cast<int>(text.size()), w.get(window::width) - c.column);
  for (int i = 0; i < n; ++i)
    w.set_cell(c.row, c.column + i, make_cell(colour, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)])));
  // The overlay cells over what was written go, so that it shows.
  const int screen_row = w.get(window::top) + c.row, screen_col = w.get(window::left) + c.column;
  erase_overlay_span(r, screen_row, screen_col, screen_col + n);
  return 0;
}

int clear_window_area(const Resident&, const Window& w, int row, int column, std::uint8_t fill) {
  if (!w.has_buffer()) return 35;
  if (row < 0 || column < 0) return 41;
  const int b = w.border();
  const int rows = std::min(w.get(window::height) - 2 * b, screen_rows), cols = w.get(window::width) - 2 * b;
  // Only the first row starts at the given column; the following ones start at 0. A start row
  // beyond the inside blanks nothing and still returns 0.
  for (int rr = row; rr < rows; ++rr)
    for (int cc = rr == row ? column : 0; cc < cols; ++cc) w.set_cell(b + rr, b + cc, blank_cell(fill));
  return 0;
}

}  // namespace qv::ksc
