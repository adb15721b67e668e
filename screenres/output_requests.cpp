/*
 * Carries out the requests that clear areas and show fixed or supplied text. Each handler checks
 * its window or operands, looks up a colour, changes the base screen, a window or the overlay, and
 * returns a status with 0 for success. Text goes through the shared work line, which must be
 * filled before show_text. A capital code changes the base screen itself, a lower-case one the
 * overlay above it.
 */
#include "screenres/output_requests.h"

#include "screenres/colours.h"
#include "screenres/overlay.h"
#include "screenres/redisplay.h"
#include "screenres/request_codes.h"
#include "screenres/show_text.h"
#include "screenres/text_colour.h"
#include "screenres/window_stack.h"
#include "screenres/windows.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t invalid = 99, not_shown = 82;

// A request that names no window is never missing one.
bool window_missing(const Resident& r, const Request& q) { return q.window_named && !window_displayed(r, q.window_index); }

std::string text_colour_field(const Request& q) { return colour_field(q, p2::text_colour); }

}  // namespace

int clear_base(const Resident& r, const Request& q) {
  const bool dw = q.request_number == request::DW;
  const int row = dw ? 0 : request_row(q), column = dw ? 0 : request_column(q);
  if (row < 0 || column < 0) return 41;
  const bool whole = row == 0 && column == 0;
  // The class colours are reset before the fill colour is looked up, so the lookup already sees
  // the restored values.
  if (whole && q.capital_code) {
    reset_class(r, 0, "00255");
    set_fixed_colours(r);
  }
  const std::uint8_t fill = colour_lookup(r, text_colour_field(q), 0, q.capital_code ? 0 : 1);
  // Entry 1 takes the colour of entry 0. CF, CL and lower-case clears look up with 1, so later
  // blanks can match this background.
  if (q.capital_code) set_palette_entry(r, 0, 1, palette_entry(r, 0, 0));
  // The clear runs to the end of the screen: row 2, column 10 gives start 170 and count 1830. A
  // start past the end gives no cells to fill.
  const int start = row * screen_cols + column, count = screen_cells - start;
  const Window base = Window::of(r, -1);
  if (q.capital_code) {
    // Overlay text over the area is removed as well, since it would otherwise still cover the
    // blanked cells. A whole clear drops all the row records at once.
    if (whole) free_row_nodes(r);
    else overlay_erase(r, base, row, column, count);
    if (count > 0) fill_cells(r, count, blank_cell(fill), base.cell_offset(0, start));
  } else {
    blank_fill(r, row, column, count, fill);
  }
  if (redisplay_wanted(q)) {
    set_redisplay_range(r, start, screen_cells);
    flush_screen(r);
  }
  return 0;
}

int show_heading(const Resident& r, const Request& q) {
  const std::string text = q.p1.text(p1::text, work_line_length);
  if (text.find_first_not_of(' ') == std::string::npos) return 0;
  set_work_line(r, text);
  return show_text(r, Window::of(r, -1), 0, 0, colour_lookup(r, text_colour_field(q), 0, 12), request_flags(q));
}

std::uint16_t request_cs(const Resident& r, Request& q) {
  const int row = request_row(q), column = request_column(q);
  if (!q.window_named) {
    int status = clear_base(r, q);
    // The heading belongs to a whole clear only; a partial clear or a failed one leaves the first
    // row alone.
    if (status == 0 && row == 0 && column == 0) status = show_heading(r, q);
    return static_cast<std::uint16_t>(status);
  }
  if (window_missing(r, q)) return not_shown;
  // As in clear_base, the reset comes before the lookup of the fill colour.
  if (row == 0 && column == 0) reset_class(r, q.colour_class, colour_field(q, p2::window_colour));
  const std::uint8_t fill = colour_lookup(r, text_colour_field(q), q.colour_class, 0);
  set_palette_entry(r, q.colour_class, 1, palette_entry(r, q.colour_class, 0));
  const int status = clear_window_area(r, Window(r, q.current_window), row, column, fill);
  if (status == 0 && redisplay_wanted(q)) flush_screen(r);
  return static_cast<std::uint16_t>(status);
}

std::uint16_t request_cf(const Resident& r, Request& q) {
  if (window_missing(r, q)) return not_shown;
  const std::uint8_t colour = colour_lookup(r, text_colour_field(q), q.colour_class, 1);
  return static_cast<std::uint16_t>(blank_run(r, colour, Window(r, q.current_window), q, q.p1.digits(p1::length, 2)));
}

std::uint16_t request_cl(const Resident& r, Request& q) {
  if (window_missing(r, q)) return not_shown;
  const Window w(r, q.current_window);
  const std::uint8_t colour = colour_lookup(r, text_colour_field(q), q.colour_class, 1);
  // The starting column is itself blanked, hence the 1: with an inner width of 40 and column 11,
  // 30 cells are blanked.
  return static_cast<std::uint16_t>(
      blank_run(r, colour, w, q, w.get(window::inner_width) - q.p1.digits(p1::column, 2) + 1));
}

std::uint16_t request_dl(const Resident& r, Request& q) {
  if (window_missing(r, q)) return not_shown;
  const int length = q.p1.digits(p1::length, 2);
  // The length is checked before the cast to unsigned and before the work line is touched.
  if (length < 0 || length > work_line_length) return invalid;
  set_work_line(r, q.p1.text(p1::text, static_cast<std::uint32_t>(length)));
  return static_cast<std::uint16_t>(
      show_text(r, Window(r, q.current_window), request_row(q), request_column(q), text_colour(r, q), request_flags(q)));
}

std::uint16_t request_rs(const Resident& r, Request& q) {
  // Here the row and column operands hold the first and last row of the range.
  int first = request_row(q), last = request_column(q);
  // An unusable range is not an error: it becomes the whole screen.
  if (first < 0 || last < 0 || last < first || last > screen_rows - 1) first = 0, last = screen_rows - 1;
  if (first == 0 && last == screen_rows - 1) free_row_nodes(r);
  else overlay_erase(r, Window::of(r, -1), first, 0, (last - first + 1) * screen_cols);
  if (!redisplay_wanted(q)) return 0;
  // Only a single row narrows the redisplay range; for several rows flush_screen runs without a
  // range set here.
  if (first == last) set_redisplay_range(r, first * screen_cols, (first + 1) * screen_cols);
  flush_screen(r);
  return 0;
}

std::uint16_t request_dw(const Resident& r, Request& q) {
  const char which = q.p1.ch(p1::sub_code);
  // Kinds 1 and 2 start from a cleared screen with an optional heading. Kind 3 keeps the screen
  // and uses only the bottom row, and an unknown kind returns 99 with nothing drawn.
  if (which == '1' || which == '2') {
    if (int status = clear_base(r, q)) return static_cast<std::uint16_t>(status);
    if (int status = show_heading(r, q)) return static_cast<std::uint16_t>(status);
  }
  int row = 11, column = 0;
  std::uint8_t colour = 0;
  switch (which) {
    case '1':
      set_work_line(r, "Processing occurring ... please wait");
      // Centres the 36-character text: (80 - 36) / 2 = 22. The 34-character printing text gets 23
      // in the same way.
      column = 22;
      colour = colour_lookup(r, text_colour_field(q), 0, 12);
      break;
    case '2':
      set_work_line(r, "Printing occurring ... please wait");
      column = 23;
      colour = colour_lookup(r, text_colour_field(q), 0, 12);
      break;
    case '3':
      set_work_line(r, "Please wait ...");
      // The text is 15 characters long, so blanking from column 15 clears what is left of the row
      // behind it.
      blank_row_end(r, q, 23, 15);
      row = 23;
      colour = colour_lookup(r, text_colour_field(q), 8, 2);
      break;
    default:
      return invalid;
  }
  const ShowFlags flags{redisplay_wanted(q), q.capital_code, q.capital_code};
  return static_cast<std::uint16_t>(show_text(r, Window::of(r, -1), row, column, colour, flags));
}

}  // namespace qv::ksc
