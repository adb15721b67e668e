// Windows: definition, display, images, shadows, buffers and writing text.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/kit/kit_state.h"

namespace qv::kit {

namespace {

constexpr border_chars single_line{{196, 196, 179, 179, 218, 191, 217, 192}};
constexpr border_chars double_line{{205, 205, 186, 186, 201, 187, 188, 200}};
constexpr border_chars solid{{223, 220, 219, 219, 219, 219, 219, 219}};
constexpr border_chars blanks{{32, 32, 32, 32, 32, 32, 32, 32}};
constexpr border_chars shade{{178, 178, 178, 178, 178, 178, 178, 178}};
constexpr border_chars stars{{42, 42, 42, 42, 42, 42, 42, 42}};

window* live_window(window* w) { return live(w, obj::window); }

// The window must lie wholly on the page. Sizes are checked before positions, so the subtractions
// cannot go negative, and comparing this way avoids a sum of row and rows that could overflow.
bool geometry_ok(int row, int col, int rows, int cols) {
  return rows >= 1 && cols >= 1 && rows <= ts::page_rows && cols <= ts::page_cols && row >= 0 && col >= 0 &&
         row <= ts::page_rows - rows && col <= ts::page_cols - cols;
}

// What a window of this size takes from the kit's budget.
std::size_t window_cost(int rows, int cols) { return static_cast<std::size_t>(rows * cols) * 2 + 256; }

// Throws away the text of the window's own grid and homes the cursor; an attached buffer's text is
// not touched. Borders and margins may use up all the room, so a grid of zero rows or columns is
// possible and writers must allow for it.
void reset_content(window& w) {
  int r = std::max(0, w.inner_rows()), c = std::max(0, w.inner_cols());
  w.own.reset(r, c, ts::Cell{' ', w.attr});
  w.cur_r = w.cur_c = 0;
}

// A window outside the stack only has its cells changed; they appear when win_show next composes
// the screen.
void refresh_if_shown(window& w) {
  Kit* k = kit();
  if (std::find(k->stack.begin(), k->stack.end(), &w) != k->stack.end()) compose();
}

void scroll_up(window& w) {
  cell_grid& g = w.content();
  if (g.rows == 0) return;
  // Goes from the top down, so each row is copied before the next step overwrites it. The last row
  // is then blanked in the window's current attribute.
  for (int r = 1; r < g.rows; ++r)
    for (int c = 0; c < g.cols; ++c) g.put(r - 1, c, g.get(r, c));
  for (int c = 0; c < g.cols; ++c) g.put(g.rows - 1, c, ts::Cell{' ', w.attr});
}

// Writes on one row only and drops whatever falls outside, without wrapping. "ABCDE" at column -3
// skips three characters and puts D in column 0 and E in column 1.
void write_at(window& w, int row, int col, std::string_view text, std::uint8_t attr) {
  cell_grid& g = w.content();
  if (row < 0 || row >= g.rows || col >= g.cols) return;
  // Only the part of the text inside the content: no column is computed past it.
  std::size_t skip = col < 0 ? static_cast<std::size_t>(-static_cast<long long>(col)) : 0;
  for (std::size_t i = skip; i < text.size() && col + static_cast<long long>(i) < g.cols; ++i)
    g.put(row, static_cast<int>(col + static_cast<long long>(i)), ts::Cell{static_cast<std::uint8_t>(text[i]), attr});
}

}  // namespace

// The result points to a constant that lives as long as the program. An unknown style gives null,
// which win_define and win_place take to mean no border.
const border_chars* border_style(int style) {
  switch (style) {
    case 1: return &single_line;
    case 2: return &double_line;
    case 3: return &solid;
    case 4: return &blanks;
    case 5: return &shade;
    case 6: return &stars;
    default: return nullptr;
  }
}

// The new window belongs to the kit's list and the caller gets a plain pointer, valid until the
// window is removed. It is not on the screen until win_show.
window* win_define(int row, int col, int rows, int cols, std::uint8_t attr, const border_chars* border) {
  Kit* k = kit();
  if (!k) {
    fail(ke_not_started);
    return nullptr;
  }
  // Here -1 centres: 10 rows on a 25-row page start at row 7. This comes before the geometry
  // check, which refuses other negative positions.
  if (row == -1) row = (ts::page_rows - rows) / 2;
  if (col == -1) col = (ts::page_cols - cols) / 2;
  // A border needs a line on each side, so a bordered window is at least 2 by 2.
  if (!geometry_ok(row, col, rows, cols) || (border && (rows < 2 || cols < 2))) {
    fail(ke_argument);
    return nullptr;
  }
  if (!charge(window_cost(rows, cols))) return nullptr;
  auto w = std::make_unique<window>();
  // The amount is kept with the window so that win_remove gives back what was taken, including
  // what saved images add later.
  w->charged = window_cost(rows, cols);
  w->row = row;
  w->col = col;
  w->rows = rows;
  w->cols = cols;
  w->attr = w->border_attr = w->title_attr = attr;
  if (border) {
    w->has_border = true;
    w->border = *border;
  }
  reset_content(*w);
  window* p = w.get();
  k->windows.push_back(std::move(w));
  track(p, obj::window);
  return p;
}

// Checks come before any assignment, so a refused call leaves the window as it was. A successful
// one drops the margins and clears the window's own text, but keeps the border and title
// attributes.
int win_place(window* w, int row, int col, int rows, int cols, std::uint8_t attr, const border_chars* border) {
  if (!live_window(w)) return 0;
  // A negative row counts from the foot of the page, so -1 is its last row, while in win_define
  // the same value centres.
  if (row < 0) row = ts::page_rows + row;
  if (row == -1) row = (ts::page_rows - rows) / 2;
  if (col == -1) col = (ts::page_cols - cols) / 2;
  if (!geometry_ok(row, col, rows, cols) || (border && (rows < 2 || cols < 2))) return fail(ke_argument);
  w->row = row;
  w->col = col;
  w->rows = rows;
  w->cols = cols;
  w->attr = attr;
  w->has_border = border != nullptr;
  if (border) w->border = *border;
  w->margin_top = w->margin_bottom = w->margin_left = w->margin_right = 0;
  reset_content(*w);
  // Records in the form that its inner window has been given a place.
  if (w->owner && w == w->owner->inner) w->owner->inner_placed = true;
  refresh_if_shown(*w);
  return 1;
}

int win_show(window* w) {
  if (!live_window(w)) return 0;
  Kit* k = kit();
  auto& s = k->stack;
  // Taking the window out before adding it keeps it in the stack once at most. Showing a window
  // that is already shown moves it to the end and runs its function again.
  s.erase(std::remove(s.begin(), s.end(), w), s.end());
  s.push_back(w);
  compose();
  // The function runs after composing, so the window is already part of the screen. Nothing here
  // uses the window afterwards, so the function may even remove it.
  if (w->fns[1]) {
    kit_call c;
    c.win = w;
    c.frm = w->owner;
    call_kit(w->owner, w->fns[1], c);
  }
  return 1;
}

// Keeps the window and its text for a later win_show. Hiding a window that is not shown also
// succeeds.
int win_hide(window* w) {
  if (!live_window(w)) return 0;
  auto& s = kit()->stack;
  s.erase(std::remove(s.begin(), s.end(), w), s.end());
  compose();
  return 1;
}

bool win_shown(const window* w) {
  if (!alive(w, obj::window)) return false;
  auto& s = kit()->stack;
  return std::find(s.begin(), s.end(), w) != s.end();
}

int win_remove(window* w) {
  if (!live_window(w)) return 0;
  if (w->kit_owned) return fail(ke_argument);  // the help window and the choice lists' windows
  Kit* k = kit();
  if (w->owner && (w == w->owner->win || w == w->owner->inner)) {
    // A form's window goes with its form.
    if (w == w->owner->inner) {
      win_hide(w);
      return 1;
    }
    return form_free(w->owner);
  }
  auto& s = k->stack;
  s.erase(std::remove(s.begin(), s.end(), w), s.end());
  // The buffer must go while the window still exists, because screen_buffer_free writes to its
  // owner. The items are untracked for a like reason: they are destroyed with the window.
  if (w->buffer) screen_buffer_free(w->buffer);
  for (auto& it : w->items) untrack(it.get());
  if (k->cursor_win == w) k->cursor_win = nullptr;
  release(w->charged);
  untrack(w);
  // This destroys the window, so every use of its fields comes before, and from here the pointer
  // is only compared. Composing last draws the screen without it.
  k->windows.erase(std::remove_if(k->windows.begin(), k->windows.end(), [&](auto& p) { return p.get() == w; }),
                   k->windows.end());
  compose();
  return 1;
}

int win_save_image(window* w) {
  if (!live_window(w)) return 0;
  std::size_t bytes = w->content().cells.size() * 2;
  std::size_t before = w->image ? w->image->cells.size() * 2 : 0;
  // Only growth over the earlier image is charged: going from 100 cells to 150 takes 300 - 200 =
  // 100 bytes. If the budget refuses, the earlier image stays.
  if (bytes > before && !charge(bytes - before)) return 0;
  if (bytes < before) release(before - bytes);
  w->charged += bytes;
  w->charged -= before;
  w->image = w->content();
  return 1;
}

int win_restore_image(window* w) {
  if (!live_window(w)) return 0;
  // An image saved at another size is passed over and the call still returns 1. The image is kept,
  // so it can be restored again.
  if (w->image && w->image->rows == w->content().rows && w->image->cols == w->content().cols) w->content() = *w->image;
  refresh_if_shown(*w);
  return 1;
}

int win_set_shadow(window* w, std::uint8_t ch, std::uint8_t attr, int sides) {
  if (!live_window(w)) return 0;
  // Replaces the whole shadow, so sides of 0 removes it. Each bit adds one strip, and a ch of 0
  // makes strips that do not write a character.
  w->shadow.clear();
  bool write = ch != 0;
  if (sides & 0x02) w->shadow.push_back({1, write, ch, attr, 1, -1, 2});
  if (sides & 0x04) w->shadow.push_back({0, write, ch, attr, 2, -1, 1});
  if (sides & 0x01) w->shadow.push_back({2, write, ch, attr, 1, -1, 2});
  if (sides & 0x08) w->shadow.push_back({3, write, ch, attr, 2, -1, 1});
  refresh_if_shown(*w);
  return 1;
}

// Adds a strip to those already there, unlike win_set_shadow. In mode, bit 0 says whether the
// character is written and values from 2 up choose side 1: mode 3 is side 1 with its character.
int win_set_shadow_part(window* w, std::uint8_t ch, std::uint8_t attr, int mode, int offset, int length, int value) {
  if (!live_window(w)) return 0;
  if (mode < 0 || mode > 3 || offset < 0 || offset > 80 || length < -1 || length > 80 || value < 0 || value > 4)
    return fail(ke_argument);
  shadow_strip s;
  s.side = mode >= 2 ? 1 : 0;
  s.write_char = (mode & 1) != 0;
  s.ch = ch;
  s.attr = attr;
  s.offset = offset;
  s.length = length;
  s.thickness = value;
  w->shadow.push_back(s);
  refresh_if_shown(*w);
  return 1;
}

int win_set_title(window* w, std::string_view title, std::uint8_t attr, int placement) {
  if (!live_window(w)) return 0;
  w->title.assign(title.substr(0, 80));
  w->title_attr = attr;
  w->title_place = placement;
  refresh_if_shown(*w);
  return 1;
}

int win_set_border_attr(window* w, std::uint8_t attr) {
  if (!live_window(w)) return 0;
  w->border_attr = attr;
  refresh_if_shown(*w);
  return 1;
}

int win_set_attr(window* w, std::uint8_t attr) {
  if (!live_window(w)) return 0;
  // Cells already written keep their attribute, so nothing is redrawn; later text, clearing and
  // scrolling use the new one.
  w->attr = attr;
  return 1;
}

std::uint8_t win_attr(const window* w) { return alive(w, obj::window) ? w->attr : 0; }

int win_set_style(window* w, int style, int display_variant, int hide_variant) {
  if (!live_window(w)) return 0;
  w->style = style;
  // A variant other than 1 or 2 leaves the current one in force, so a caller can pass 0 to change
  // the style alone.
  if (display_variant == 1 || display_variant == 2) w->display_variant = display_variant;
  if (hide_variant == 1 || hide_variant == 2) w->hide_variant = hide_variant;
  return 1;
}

int win_options(const window* w, std::uint16_t& first, std::uint16_t& second) {
  // On failure neither output is written.
  if (!alive(w, obj::window)) return fail(ke_argument);
  first = w->options[0];
  second = w->options[1];
  return 1;
}

int win_set_options(window* w, std::uint16_t first, std::uint16_t second) {
  if (!live_window(w)) return 0;
  w->options[0] = first;
  w->options[1] = second;
  refresh_if_shown(*w);
  return 1;
}

int win_set_margins(window* w, int top, int bottom, int left, int right) {
  if (!live_window(w)) return 0;
  if (top < 0 || bottom < 0 || left < 0 || right < 0) return fail(ke_argument);
  int b = w->border_width();
  // The margins may take all the room inside the border but no more: 10 rows with a border width
  // of 1 leave 8 for top and bottom together.
  if (top + bottom > w->rows - 2 * b || left + right > w->cols - 2 * b) return fail(ke_argument);
  w->margin_top = top;
  w->margin_bottom = bottom;
  w->margin_left = left;
  w->margin_right = right;
  // The window's own grid has to match the new inner size, so its text is lost. An attached buffer
  // has its own size and keeps its text.
  if (!w->buffer) reset_content(*w);
  return 1;
}

int win_set_attr_table(window* w, std::span<const std::uint8_t> table) {
  if (!live_window(w)) return 0;
  // Entries after the first 102 are ignored, and an empty table clears the one in use.
  w->attr_table.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(table.size(), 102)));
  refresh_if_shown(*w);
  return 1;
}

int win_set_function(window* w, int slot, kit_function fn) { return live_window(w) ? set_slot(w->fns, slot, fn) : 0; }

int win_set_function_name(window* w, int slot, std::string_view name) {
  return live_window(w) ? set_slot(w->fn_names, slot, std::string(name)) : 0;
}

std::string_view win_function_name(const window* w, int slot) {
  return alive(w, obj::window) ? slot_name(w->fn_names, slot) : std::string_view();
}

screen_buffer* screen_buffer_new(int rows, int cols, std::uint8_t attr) {
  Kit* k = kit();
  if (!k) {
    fail(ke_not_started);
    return nullptr;
  }
  // The limits also keep rows * cols * 2 at 2,000,000 or less, well within an int.
  if (rows < 1 || cols < 1 || rows > 1000 || cols > 1000) {
    fail(ke_argument);
    return nullptr;
  }
  if (!charge(static_cast<std::size_t>(rows * cols) * 2)) return nullptr;
  auto b = std::make_unique<screen_buffer>();
  b->grid.reset(rows, cols, ts::Cell{' ', attr});
  b->attr = attr;
  screen_buffer* p = b.get();
  k->buffers.push_back(std::move(b));
  track(p, obj::buffer);
  return p;
}

int screen_buffer_free(screen_buffer* b) {
  if (!alive(b, obj::buffer)) return fail(ke_argument);
  Kit* k = kit();
  // The window goes back to its own grid, blank and viewed from the top left, so it is never left
  // pointing at a freed buffer.
  if (b->owner) {
    b->owner->buffer = nullptr;
    b->owner->view_r = b->owner->view_c = 0;
    reset_content(*b->owner);
  }
  release(static_cast<std::size_t>(b->grid.rows * b->grid.cols) * 2);
  untrack(b);
  k->buffers.erase(std::remove_if(k->buffers.begin(), k->buffers.end(), [&](auto& p) { return p.get() == b; }),
                   k->buffers.end());
  return 1;
}

// A window has one buffer at most and a buffer one window. Attaching hands the buffer over: it is
// freed when another replaces it or when the window is removed.
int win_attach_buffer(window* w, screen_buffer* b) {
  if (!live_window(w)) return 0;
  if (!alive(b, obj::buffer) || (b->owner && b->owner != w)) return fail(ke_argument);
  // The old buffer goes before the new one is stored, because freeing it sets the window's buffer
  // to null. Attaching the same buffer again only resets view and cursor.
  if (w->buffer && w->buffer != b) screen_buffer_free(w->buffer);
  w->buffer = b;
  b->owner = w;
  w->view_r = w->view_c = 0;
  w->cur_r = w->cur_c = 0;
  refresh_if_shown(*w);
  return 1;
}

int win_set_viewport(window* w, int rows, int cols) {
  if (!live_window(w)) return 0;
  if (rows < 0 || cols < 0) return fail(ke_argument);
  w->view_rows = rows;
  w->view_cols = cols;
  refresh_if_shown(*w);
  return 1;
}

int win_view_to(window* w, int row, int col) {
  if (!live_window(w)) return 0;
  const cell_grid& g = w->content();
  // The last useful start is content minus part shown: 100 rows with 20 shown allow 0 to 80.
  // Content smaller than the part shown stays at 0.
  row = std::clamp(row, 0, std::max(0, g.rows - w->shown_rows()));
  col = std::clamp(col, 0, std::max(0, g.cols - w->shown_cols()));
  bool moved = row != w->view_r || col != w->view_c;
  w->view_r = row;
  w->view_c = col;
  refresh_if_shown(*w);
  // Runs only when the view really moved, so a function that asks for the same place again does
  // not call itself without end.
  if (moved && w->fns[0]) {
    kit_call c;
    c.win = w;
    c.frm = w->owner;
    call_kit(w->owner, w->fns[0], c);
  }
  return 1;
}

int win_rows(const window* w) { return alive(w, obj::window) ? w->content().rows : 0; }
int win_cols(const window* w) { return alive(w, obj::window) ? w->content().cols : 0; }

int win_clear(window* w) {
  if (!live_window(w)) return 0;
  cell_grid& g = w->content();
  // Blanks the whole content, including parts scrolled out of view, and leaves the view where it
  // is.
  std::fill(g.cells.begin(), g.cells.end(), ts::Cell{' ', w->attr});
  w->cur_r = w->cur_c = 0;
  refresh_if_shown(*w);
  return 1;
}

// Returns the number of cells written, which leaves out line ends and carriage returns.
int win_printf(window* w, const char* format, ...) {
  if (!live_window(w) || format == nullptr) return 0;
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return 0;
  // vsnprintf returns the length the full text would have had, so it is cut to the 1023 characters
  // that fit.
  std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1);
  cell_grid& g = w->content();
  if (g.rows == 0 || g.cols == 0) return 0;
  int written = 0;
  for (std::size_t i = 0; i < len; ++i) {
    char ch = buf[i];
    // Scrolling waits for the next character. Text that ends in a line end on the last row
    // therefore does not push the top row out until more is printed.
    if (w->cur_r >= g.rows) {
      scroll_up(*w);
      w->cur_r = g.rows - 1;
    }
    if (ch == '\n') {
      w->cur_c = 0;
      ++w->cur_r;
      continue;
    }
    if (ch == '\r') {
      w->cur_c = 0;
      continue;
    }
    // Wrapping waits too: ten characters in a row of ten leave the cursor at column 10, and a line
    // end then moves down one row, not two.
    if (w->cur_c >= g.cols) {
      w->cur_c = 0;
      ++w->cur_r;
      if (w->cur_r >= g.rows) {
        scroll_up(*w);
        w->cur_r = g.rows - 1;
      }
    }
    g.put(w->cur_r, w->cur_c, ts::Cell{static_cast<std::uint8_t>(ch), w->attr});
    ++w->cur_c;
    ++written;
  }
  refresh_if_shown(*w);
  return written;
}

int win_put_text(window* w, std::string_view text) {
  if (!live_window(w)) return 0;
  write_at(*w, w->cur_r, w->cur_c, text, w->attr);
  // The cursor moves by the full length even when the text was cut at the right edge; win_printf
  // would then wrap before its next character.
  w->cur_c += static_cast<int>(text.size());
  refresh_if_shown(*w);
  return 1;
}

// Places text without using or moving the window's cursor.
int win_put_text_attr(window* w, int row, int col, std::string_view text, std::uint8_t attr) {
  if (!live_window(w)) return 0;
  write_at(*w, row, col, text, attr);
  refresh_if_shown(*w);
  return 1;
}

int win_put_text_at(window* w, int row, int col, std::string_view text) {
  if (!live_window(w)) return 0;
  const cell_grid& g = w->content();
  if (row == -1) row = g.rows / 2;
  // Six characters in 20 columns start at column 7. Text wider than the window starts at 0 and
  // loses its end.
  if (col == -1) col = std::max(0, (g.cols - static_cast<int>(text.size())) / 2);
  write_at(*w, row, col, text, w->attr);
  refresh_if_shown(*w);
  return 1;
}

int win_cursor_move(window* w, int row, int col) {
  if (!live_window(w)) return 0;
  const cell_grid& g = w->content();
  // Clamped to the content, with the inner maximum keeping the range valid when the content has no
  // rows or columns.
  w->cur_r = std::clamp(row, 0, std::max(0, g.rows - 1));
  w->cur_c = std::clamp(col, 0, std::max(0, g.cols - 1));
  Kit* k = kit();
  // The window also becomes the one whose cursor is in force. The screen is composed whether or
  // not this window is in the stack.
  k->cmode = Kit::cursor_mode::window;
  k->cursor_win = w;
  compose();
  return 1;
}

int remove_kit_window(window* w) {
  if (!alive(w, obj::window)) return 0;
  // win_remove refuses windows the kit owns, so the mark has to be cleared first.
  w->kit_owned = false;
  return win_remove(w);
}

}  // namespace qv::kit
