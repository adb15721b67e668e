/*
 * Carries out two field requests: request_df builds a field's text and shows it, and request_in
 * takes an entry from the keyboard. request_in checks the window and the field, paints the prompt
 * and field areas, then repeats accept_field until validate_field passes or the entry ends another
 * way. A valid entry is shown through request_df; other endings wipe the area. Both return 0 or a
 * status, and the request block carries the value between the steps.
 */
#include "screenres/entry_requests.h"

#include "screenres/colours.h"
#include "screenres/field_checks.h"
#include "screenres/field_entry.h"
#include "screenres/keys.h"
#include "screenres/message_line.h"
#include "screenres/show_text.h"
#include "screenres/window_stack.h"
#include "screenres/windows.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t invalid = 99, not_shown = 82;

// The window's place as it is now, back into the control area (1-based), with its margins.
void write_back_geometry(const Request& q, const Window& w) {
  if (!q.window_named) return;
  const std::uint16_t sides[] = {p2::top, p2::bottom, p2::left, p2::right};
  const std::uint16_t fields[] = {window::top, window::bottom, window::left, window::right};
  // Sides are held from 0 and written from 1, so a top of 4 becomes "05"; margins are counts and
  // go back unchanged.
  for (int i = 0; i < 4; ++i) q.p2.set_digits(sides[i], static_cast<std::uint32_t>(w.get(fields[i]) + 1), 2);
  const std::uint16_t margins[] = {window::left_margin, window::right_margin, window::top_margin, window::bottom_margin};
  for (int i = 0; i < 4; ++i)
    q.p2.set_digits(p2::margins + 2u * static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(w.get(margins[i])), 2);
}

}  // namespace

std::uint16_t request_df(const Resident& r, Request& q) {
  if (!field_fits(q)) return invalid;
  const int length = display_length(q);
  if (int status = build_display_text(r, q, length)) return static_cast<std::uint16_t>(status);
  const std::uint8_t colour = colour_lookup(r, colour_field(q, p2::text_colour), q.colour_class, 8);
  return static_cast<std::uint16_t>(
      show_text(r, Window(r, q.current_window), request_row(q), request_column(q), colour, request_flags(q)));
}

std::uint16_t request_in(const Resident& r, Request& q) {
  if (q.window_named && !window_displayed(r, q.window_index)) return not_shown;
  // A field no screen can hold is refused before anything is drawn.
  if (!field_fits(q)) return invalid;
  const FieldSpec f = field_spec(q);
  if (f.numeric && f.option != 'E' && f.option != 'e') zero_numeric_value(q);
  const Window w(r, q.current_window);
  const int shown = display_length(q);
  const std::string prompt_text = colour_field(q, p2::window_colour);
  // Slot 8, the one request_df uses for text, serves when there is neither a usable window colour
  // nor a named window.
  const int prompt_slot = colour_attribute(prompt_text) < 0 && !q.window_named ? 8 : 1;
  const std::uint8_t prompt = colour_lookup(r, prompt_text, q.colour_class, prompt_slot);
  if (int status = blank_run(r, prompt, w, q, shown)) return static_cast<std::uint16_t>(status);
  const int row = request_row(q), column = request_column(q);
  int length = entry_length(q);
  const int limit = w.get(window::inner_width) + w.border();
  // Cuts the entry at the window's edge: with a limit of 41, column 36 and length 10 leave 5. A
  // column past the limit makes the length negative and gives status 41.
  if (column + length > limit) length = limit - column;
  if (length < 0) return 41;
  if (int status = check_position(row, column, w)) return static_cast<std::uint16_t>(status);
  const std::uint8_t field = colour_lookup(r, colour_field(q, p2::text_colour), q.colour_class, 6);
  if (int status = blank_run(r, field, w, q, length)) return static_cast<std::uint16_t>(status);
  const FieldPlace at{w, row, column};
  for (;;) {
    set_text_range(r, w, row, column, length);
    const EntryEnd e = accept_field(r, q, at, field, length);
    if (e.result == key_result::validates) {
      if (validate_field(r, q, e.entered)) break;
      continue;  // the check has shown its message: the entry starts again
    }
    if (e.result == key_result::not_processed) condition_message(r, &q, "Not processed", 0);
    // This is a range test, so it depends on the numeric order of the key_result values from
    // cleared to not_processed.
    if (e.result >= key_result::cleared && e.result <= key_result::not_processed) clear_value(q);
    write_back_geometry(q, w);
    int status = blank_run(r, prompt, w, q, shown);
    // The word is drawn after the blanking, which would erase it. "99999" is no valid attribute,
    // so the class's own slot 8 colour is used.
    if (status == 0 && e.result == key_result::exit_shown)
      status = show_exit_word(r, colour_lookup(r, "99999", q.colour_class, 8), w, q);
    return static_cast<std::uint16_t>(status);
  }
  write_back_geometry(q, w);
  // An invisible field is accepted without its value being shown.
  return f.invisible ? 0 : request_df(r, q);
}

}  // namespace qv::ksc
