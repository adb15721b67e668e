/*
 * Carries out window requests: it changes the window stack, the screen levels or a window's cells,
 * and redisplays where the request asks for it. Two counters in the screen state, one for the
 * explicit level and one for popup levels, decide how many levels are popped. A new level gets a
 * picture of the previous one as its base screen, so that the screen looks the same until
 * something is drawn on it.
 */
#include "screenres/window_requests.h"

#include "screenres/colours.h"
#include "screenres/digits.h"
#include "screenres/errors.h"
#include "screenres/redisplay.h"
#include "screenres/screen_levels.h"
#include "screenres/show_text.h"
#include "screenres/text_colour.h"
#include "screenres/window_moves.h"
#include "screenres/window_stack.h"
#include "screenres/windows.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t invalid = 99, already_shown = 81, not_shown = 82;

bool popup_selector(const Request& q) {
  const char s = q.p1.ch(p1::selector);
  return s == 'P' || s == 'H';
}

void redisplay(const Resident& r, const Request& q) {
  if (!redisplay_wanted(q)) return;
  whole_screen_range(r);
  flush_screen(r);
}

// A delta of WW 9 and 10: three characters, a leading "-" left in the request block as "0"
// and the value read afterwards negated.
int delta(const Request& q, std::uint32_t at) {
  const bool minus = q.p1.ch(at) == '-';
  // "-12" becomes "012" and yields -12. The request block itself is changed, so a second reading
  // would lose the sign.
  if (minus) q.p1.set_byte(at, '0');
  const int v = parse_digits(q.p1.text(at, 3));
  return minus ? -v : v;
}

std::uint16_t ww_open(const Resident& r, Request& q, const Window& w) {
  if (!q.window_named) return static_cast<std::uint16_t>(record_error(r, 1081, 50, module::ww));
  if (window_displayed(r, q.window_index)) return already_shown;
  const bool popup = popup_selector(q);
  if (popup) {
    // Read before the push and written back after it, so the new level carries the right counts
    // whatever the push leaves in the state.
    const int explicit_level = r.i16(state::explicit_level), popups = r.i16(state::popup_levels);
    // A window whose level cannot be pushed is not opened.
    if (int status = push_screen(r)) return static_cast<std::uint16_t>(status);
    r.set_i16(state::explicit_level, explicit_level);
    r.set_i16(state::popup_levels, popups + 1);
  }
  if (int status = open_on_top(r, w, q)) {
    if (popup) pop_screen_level(r);  // the level pushed for it goes again
    return static_cast<std::uint16_t>(status);
  }
  redisplay(r, q);
  return 0;
}

std::uint16_t ww_close(const Resident& r, Request& q, const Window& w) {
  if (!q.window_named || !window_displayed(r, q.window_index)) return not_shown;
  int status = take_down(r, w);
  if (status) return static_cast<std::uint16_t>(status);
  if (popup_selector(q)) status = pop_screen_level(r);
  // Redisplays even when the pop gave a status, because the window has already been taken down.
  if (redisplay_wanted(q)) flush_screen(r);
  return static_cast<std::uint16_t>(status);
}

std::uint16_t ww_redisplay(const Resident& r, Request& q) {
  if (!redisplay_wanted(q)) {
    whole_screen_range(r);
    flush_quick(r);
    return 0;
  }
  // Q takes a start and an end cell of four digits each, at offsets 1 and 6 of the text: 0160 and
  // 0240 select the 80 cells of 0-based row 2. Without Q the range set earlier is used.
  if (q.p1.ch(p1::selector) == 'Q')
    set_redisplay_range(r, parse_digits(q.p1.text(p1::text + 1, 4)), parse_digits(q.p1.text(p1::text + 6, 4)));
  flush_screen(r);
  return 0;
}

std::uint16_t ww_pop_to_explicit(const Resident& r, Request& q) {
  if (r.i16(state::explicit_level) == 0) return 0;
  // The count is not lowered here; the loop relies on each pop bringing back the count of the
  // level below. With two popups above the explicit level, three pops are made in all.
  while (r.i16(state::popup_levels) != 0)
    if (int status = pop_screen_level(r)) return static_cast<std::uint16_t>(status);
  if (int status = pop_screen_level(r)) return static_cast<std::uint16_t>(status);
  whole_screen_range(r);
  if (redisplay_wanted(q)) flush_screen(r);
  else flush_quick(r);
  return 0;
}

}  // namespace

int push_screen(const Resident& r) {
  const CellRange kept = redisplay_range(r);
  whole_screen_range(r);
  // Composed before the push, while the state still describes the windows of the old level.
  compose_layers(r, data::push_picture.at, CellRange{}, true);
  if (int status = push_screen_level(r)) return status;
  // Its buffer is looked up after the push, so the picture lands in the new level's base screen.
  const Window base = Window::of(r, -1);
  for (int cell = 0; cell < screen_cells; ++cell)
    base.set_cell(cell / screen_cols, cell % screen_cols, r.u16(static_cast<std::uint16_t>(data::push_picture.at + 2 * cell)));
  set_redisplay_range(r, kept.start, kept.end);
  return 0;
}

std::uint16_t request_ww(const Resident& r, Request& q) {
  const Window w(r, q.current_window);
  switch (q.p1.digits(p1::sub_code, 2)) {
    case 1:
      return ww_open(r, q, w);
    case 2:
      return ww_close(r, q, w);
    case 3: {
      if (!q.window_named || !window_displayed(r, q.window_index)) return not_shown;
      const int status = clear_window_area(r, w, 0, 0, colour_lookup(r, colour_field(q, p2::text_colour), q.colour_class, 0));
      redisplay(r, q);
      return static_cast<std::uint16_t>(status);
    }
    case 4:
      return ww_redisplay(r, q);
    case 7:
      // Allows one explicit level at a time; the flag is set only once the push has worked.
      if (r.i16(state::explicit_level) >= 1) return static_cast<std::uint16_t>(record_error(r, 201, 150, module::ww));
      if (int status = push_screen(r)) return static_cast<std::uint16_t>(status);
      r.set_i16(state::explicit_level, 1);
      return 0;
    case 8:
      return ww_pop_to_explicit(r, q);
    case 9:
    case 10: {
      // The base screen is never moved or resized.
      if (!q.window_named) return invalid;
      const int dr = delta(q, 7), dc = delta(q, 11);
      const int status = q.p1.digits(p1::sub_code, 2) == 9 ? resize_window(r, dr, dc, w, q) : move_window(r, dr, dc, w);
      return static_cast<std::uint16_t>(status);
    }
    default:
      return 0;
  }
}

std::uint16_t request_wl(const Resident& r, Request& q) {
  if (!window_displayed(r, q.window_index)) return not_shown;
  const Window w(r, q.current_window);
  const int count = q.p1.digits(p1::length, 2);
  if (count < 0 || count > work_line_length) return invalid;
  const int row = request_row(q), column = request_column(q);
  // With top 4, left 9, row 2 and column 3 this is 7 x 80 + 13 = 573; the added ones step over the
  // border.
  const int start = (row + w.get(window::top) + 1) * screen_cols + column + w.get(window::left) + 1;
  set_redisplay_range(r, start, start + count);
  set_work_line(r, q.p1.text(p1::text, static_cast<std::uint32_t>(count)));
  const int status = window_write(r, work_line(r), text_colour(r, q), w, row, column, true);
  if (status == 0 && redisplay_wanted(q)) flush_screen(r);
  return static_cast<std::uint16_t>(status);
}

std::uint16_t request_wc(const Resident& r, Request&) {
  while (r.i16(state::popup_levels) != 0)
    if (int status = pop_screen_level(r)) return static_cast<std::uint16_t>(status);
  // Goes from the highest position down, so that a stack closing up behind a removed window cannot
  // shift those still to be visited.
  for (int p = stack_positions - 1; p >= 0; --p)
    if (std::uint16_t rec = stacked_at(r, p))
      if (int status = take_down(r, Window(r, rec))) return static_cast<std::uint16_t>(status);
  return 0;
}

}  // namespace qv::ksc
