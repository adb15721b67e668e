/*
 * Runs the requests that put a question or message on the bottom rows and wait for the operator.
 * DM and DX wait for an accepted key; CQ and RU share yes_no_entry for one letter; CN reads a
 * number of up to three digits. Prompts and answers travel through the one work line, and typed
 * characters through the edit buffer, so each step must use them before the next one overwrites
 * them.
 */
#include "screenres/prompt_requests.h"

#include <string>

#include "common/dos_names.h"
#include "screenres/colours.h"
#include "screenres/digits.h"
#include "screenres/dos_bios.h"
#include "screenres/field_checks.h"
#include "screenres/field_entry.h"
#include "screenres/keys.h"
#include "screenres/message_line.h"
#include "screenres/overlay.h"
#include "screenres/redisplay.h"
#include "screenres/request_codes.h"
#include "screenres/show_text.h"
#include "screenres/windows.h"

namespace qv::ksc {

namespace {

// Equals the length of the CN question, so the entry field starts right behind it.
constexpr int cn_column = 26;

// DX differs only in refusing F8 as well, which matches its prompt naming ENTER alone.
bool refused_by_dm(const KeyEntry& k, int result, bool dx) {
  return result == key_result::not_allowed || result == key_result::editing || k.action == action::f10 ||
         (dx && k.action == action::f8) || (k.client_code >= 201 && k.client_code <= 226) ||
         (k.client_code >= 241 && k.client_code <= 250);
}

// The saved line is a single area in the shared entry state, 80 cells of two bytes, so it holds
// one row at a time.
std::uint16_t saved_cell(int column) {
  return static_cast<std::uint16_t>(state::entry_state.at + entry::saved_line + 2 * column);
}

std::uint16_t shadow_cell(const Resident& r, int row, int column) {
  return static_cast<std::uint16_t>(r.u16(data::shadow_ref) + 2 * (row * screen_cols + column));
}

// A question on the message line goes into the base screen's buffer for a capital code, else
// over it; only the base screen and the overlay rows are redisplayed.
ShowFlags prompt_flags(const Request& q) { return ShowFlags{true, q.capital_code, false}; }

int show_prompt(const Resident& r, const Request& q, int row, std::string_view text, int blank_from) {
  set_work_line(r, text);
  blank_row_end(r, q, row, blank_from);
  return show_text(r, Window::of(r, -1), row, 0, colour_lookup(r, colour_field(q, p2::text_colour), 8, 2),
                   prompt_flags(q));
}

// The message line blanked into the request's layer.
int blank_message_line(const Resident& r, const Request& q) {
  set_work_line(r, std::string(work_line_length, ' '));
  return show_text(r, Window::of(r, -1), message_row, 0, colour_lookup(r, "99999", 0, 0),
                   ShowFlags{true, q.capital_code, true});
}

}  // namespace

std::uint16_t request_dm(const Resident& r, Request& q) {
  const bool dx = q.request_number == request::DX;
  const Window base = Window::of(r, -1);
  set_redisplay_range(r, message_row * screen_cols, (message_row + 1) * screen_cols);
  // The bottom row of the shadow buffer is saved before the message is shown, so that it can be
  // put back after the key.
  for (int c = 0; c < screen_cols; ++c) r.set_u16(saved_cell(c), r.u16(shadow_cell(r, message_row, c)));
  // Both forms fill 80 columns: 1 + 66 + 13 for DX and 1 + 59 + 20 for DM.
  const std::string line = " " + (dx ? q.p1.text(p1::text, 66) + "Press ENTER  " : q.p1.text(p1::text, 59) + "Press ENTER or F8   ");
  set_work_line(r, line);
  const int shown = show_text(r, base, message_row, 0, colour_lookup(r, colour_field(q, p2::text_colour), 8, 1),
                              ShowFlags{true, false, false});
  if (q.p1.ch(p1::numeric_value) == 'Z') return 0;  // no wait: the message stays
  sound_bell(r);
  if (shown) return static_cast<std::uint16_t>(shown);
  for (;;) {
    const int code = read_key_at(r, &q, message_row, message_key_column);
    const KeyEntry k = key_entry(r, code);
    // Typed characters are refused first, so classify_key sees only other keys. A refused key
    // beeps and the wait goes on.
    if (k.key_class != key_class::data_character && !refused_by_dm(k, classify_key(r, q, code), dx)) break;
    sound_bell(r);
  }
  // The case of the code's second letter decides how the message goes: lower case blanks the row,
  // otherwise the earlier contents return.
  const char second = q.p1.ch(p1::code + 1);
  if (second >= 'a' && second <= 'z') {
    set_work_line(r, std::string(work_line_length, ' '));
    return static_cast<std::uint16_t>(show_text(r, base, message_row, 0, colour_lookup(r, "99999", 0, 0), ShowFlags{}));
  }
  // The message was written as overlay, so it is erased there before the saved cells go back into
  // the shadow buffer. The range is then set to this row alone and copied to the video memory.
  overlay_erase(r, base, message_row, 0, screen_cols);
  for (int c = 0; c < screen_cols; ++c) r.set_u16(shadow_cell(r, message_row, c), r.u16(saved_cell(c)));
  set_redisplay_range(r, message_row * screen_cols, (message_row + 1) * screen_cols);
  copy_range_to_video(r);
  return 0;
}

// Reads one letter into the first cell of the edit buffer, which the caller has filled with the
// default. Returns 1 when the entry is over, and 0 when it was confirmed with something other than
// Y or N. On 0 the caller must restore the default and call again.
int yes_no_entry(const Resident& r, const Request& q, int row, int column) {
  set_redisplay_range(r, row * screen_cols + column, row * screen_cols + column + 1);
  const std::uint8_t colour = colour_lookup(r, "99999", q.colour_class, 6);
  const EditBuffer b(r);
  const FieldPlace at{Window::of(r, -1), row, column};
  for (;;) {
    show_field_text(r, q, at, 0, std::string(1, b.at(0)), colour);
    const int code = read_key_at(r, &q, row, column);
    if (key_entry(r, code).key_class == key_class::data_character) {
      // A typed character replaces the current one, and the loop redraws it; there is no cursor
      // movement in a one-letter field.
      b.set_at(0, static_cast<char>(code));
      continue;
    }
    const int result = classify_key(r, q, code, false);
    if (result == key_result::ends) {
      // Leaving without an answer puts a blank in the work line and does not touch the answer byte
      // in the request.
      set_work_line(r, " ");
      return 1;
    }
    if (result == key_result::validates) {
      // A small letter is accepted: "y" is stored as "Y", both in the request and in the work
      // line, from which CQ shows it.
      const char c = upper_ascii(b.at(0));
      if (c != 'Y' && c != 'N') return 0;
      q.p1.set_byte(p1::answer, static_cast<std::uint8_t>(c));
      set_work_line(r, std::string(1, c));
      return 1;
    }
    sound_bell(r);
  }
}

std::uint16_t request_cq(const Resident& r, Request& q) {
  // The question is 14 characters long, so the answer stands directly after it.
  constexpr int answer_column = 14;
  show_prompt(r, q, message_row, "Any change ?  ", answer_column);
  const EditBuffer b(r);
  b.set_length(1);
  // Filled again on each pass, so a wrong letter gives way to the request's own default.
  do b.set_at(0, q.p1.ch(p1::selector));  // the default answer
  while (!yes_no_entry(r, q, message_row, answer_column));
  // Shows the letter that yes_no_entry left in the work line, so nothing may overwrite that line
  // in between.
  return static_cast<std::uint16_t>(show_text(r, Window::of(r, -1), message_row, answer_column,
                                              colour_lookup(r, colour_field(q, p2::text_colour), 0, 8),
                                              prompt_flags(q)));
}

std::uint16_t request_ru(const Resident& r, Request& q) {
  constexpr int answer_column = 16;
  constexpr std::string_view question = "Are you sure ?  ";
  if (q.p1.ch(p1::numeric_value) == 'Z') {  // no wait: the question stays, a line higher
    show_prompt(r, q, message_row - 1, question, answer_column);
    return 0;
  }
  show_prompt(r, q, message_row, question, answer_column);
  const EditBuffer b(r);
  b.set_length(1);
  // There is no default here: confirming the blank is neither Y nor N, so the entry starts over.
  do b.set_at(0, ' ');
  while (!yes_no_entry(r, q, message_row, answer_column));
  // The question is removed along with the answer, which the caller finds in the request.
  blank_row_end(r, q, message_row, 0);
  return 0;
}

// Repeats until the number is valid or a key other than a confirming one ends the entry. The
// outcome then decides whether the request's value is zeroed or cleared and what stays on the
// line.
std::uint16_t request_cn(const Resident& r, Request& q) {
  const Window base = Window::of(r, -1);
  blank_row_end(r, q, message_row, 24);
  EntryEnd e;
  for (;;) {
    // Set and shown anew on each pass, because an error message uses the same work line and the
    // same row.
    set_work_line(r, "Field number to change ?  ");
    show_text(r, base, message_row, 0, colour_lookup(r, colour_field(q, p2::text_colour), 8, 2), prompt_flags(q));
    if (int status = check_position(message_row, cn_column, base)) return static_cast<std::uint16_t>(status);
    set_text_range(r, base, message_row, cn_column, 3);
    e = accept_field(r, q, FieldPlace{base, message_row, cn_column}, colour_lookup(r, "99999", 0, 6), 3);
    // The number is checked only for a confirmed entry; other endings go straight to the handling
    // after the loop.
    if (e.result != key_result::validates) break;
    const int checked = check_number(r, q, e.entered, true);
    if (checked == number_check::valid) break;
    if (checked == number_check::format_error) condition_message(r, &q, format_message(r, q, true), 0);
    else if (checked == number_check::not_allowed) condition_message(r, &q, "Entry must be numeric", 0);
    else if (checked == number_check::negative) condition_message(r, &q, "Entry must be positive", 0);
  }
  if (e.result == key_result::ends) zero_numeric_value(q);
  if (e.result == key_result::not_processed) condition_message(r, &q, "Not processed", 0);
  // This is a range test, so it depends on the order of the key_result values from cleared to
  // not_processed.
  if (e.result >= key_result::cleared && e.result <= key_result::not_processed) clear_value(q);
  std::string text = EditBuffer(r).chars(e.entered);
  std::erase(text, ' ');
  // An unconfirmed entry, or one whose value is 0, leaves no number to show, so the whole row is
  // blanked.
  if (e.result != key_result::validates || parse_digits(text) == 0) return static_cast<std::uint16_t>(blank_message_line(r, q));
  // Leading zeros go and the number is set to the left in three columns: "007" becomes "7" and two
  // blanks, which overwrite the other digits typed.
  text.erase(0, std::min(text.find_first_not_of('0'), text.size()));
  text.resize(3, ' ');
  set_work_line(r, text);
  return static_cast<std::uint16_t>(show_text(r, base, message_row, cn_column,
                                              colour_lookup(r, colour_field(q, p2::text_colour), 0, 6),
                                              prompt_flags(q)));
}

}  // namespace qv::ksc
