/*
 * Serves the client requests that take one key, change key classes or copy text off the screen,
 * with parameters and answers both in the request's fields. Keys arrive as BIOS words, become key
 * codes through normalise_key and are then handled by their class in the key table. The answer
 * fields are reset before a key is stored, and the return value is 0 or an error code.
 */
#include "screenres/key_requests.h"

#include <optional>
#include <string>

#include "common/dos_names.h"
#include "screenres/digits.h"
#include "screenres/dos_bios.h"
#include "screenres/field_checks.h"
#include "screenres/keys.h"
#include "screenres/show_text.h"
#include "screenres/window_stack.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t invalid = 99, not_shown = 82;

// An editing key other than Left and Right reaches the client as "13".
void mark_editing_key(const Resident& r, const Request& q, int key_code) {
  // Overwrites the reply, so it has to run after set_reply_code.
  const KeyEntry k = key_entry(r, key_code);
  if (k.key_class == key_class::editing && k.action != action::left && k.action != action::right)
    q.p1.set_text(p1::reply, "13");
}

struct ScreenPlace {
  int row = 0, column = 0;
};

// IK's cursor place: none when a digit of the row or column is blank or the place does not
// fit. In a window without a border it counts from the corner; with one, from the first
// cell inside the border, reaching down to the bottom border row and the right border column.
std::optional<ScreenPlace> ik_place(const Resident& r, const Request& q) {
  // Blanks are looked for in the text itself, before the fields are read as numbers.
  const std::string row_text = q.p1.text(p1::row, 2), column_text = q.p1.text(p1::column, 2);
  if (row_text.find(' ') != std::string::npos || column_text.find(' ') != std::string::npos) return std::nullopt;
  const Window w(r, q.current_window);
  const int row = request_row(q), column = request_column(q), b = w.border();
  // The border is added once, not twice: with height 10 and a border of 1, row 8 passes and lands
  // on the bottom border row, while row 9 is refused.
  if (row < 0 || column < 0 || row + b >= w.get(window::height) || column + b >= w.get(window::width))
    return std::nullopt;
  const ScreenPlace at{w.get(window::top) + b + row, w.get(window::left) + b + column};
  // A place that fits the window can still lie off the screen.
  if (at.row >= screen_rows || at.column >= screen_cols || at.row < 0 || at.column < 0) return std::nullopt;
  return at;
}

void clear_key_fields(const Request& q) {
  zero_numeric_value(q);
  q.p1.fill(p1::alpha_value, 80, ' ');
  q.p1.set_text(p1::reply, "99");
}

}  // namespace

std::uint16_t request_di(const Resident& r, Request& q) {
  q.p1.fill(p1::alpha_value, 80, ' ');
  q.p1.set_text(p1::reply, "99");
  const std::uint16_t word = poll_key(r);
  // No key waiting: the client sees a blank value and reply "99".
  if (word == 0) return 0;
  const int code = normalise_key(word);
  const KeyEntry k = key_entry(r, code);
  if (k.key_class == key_class::data_character) {
    const char c = upper_ascii(static_cast<char>(code));
    q.p1.set_byte(p1::alpha_value, static_cast<std::uint8_t>(c));
    // '5' stores 5; '0' leaves the speed as it was.
    if (c >= '1' && c <= '9') r.set_i16(data::opt_sp, c - '0');  // the speed of SL's pause
  } else if (k.key_class == key_class::not_allowed && k.action == 0) {
    // The bell is for keys without an action; a key of this class that has one falls through to
    // the last branch and is reported by its reply code.
    sound_bell(r);
  } else if (k.key_class == key_class::popup) {
    popup_key(r, &q, code);
  } else {
    set_reply_code(r, q, code);
  }
  mark_editing_key(r, q, code);
  return 0;
}

std::uint16_t request_ik(const Resident& r, Request& q) {
  if (q.window_named && !window_displayed(r, q.window_index)) return not_shown;
  const std::string options = q.p1.text(p1::length, 2);
  auto has = [&](char c) { return options.find(c) != std::string::npos; };
  const bool no_wait = has('N'), block = has('B'), show = block || has('C');
  const std::optional<ScreenPlace> place = ik_place(r, q);
  int code = 0;
  // Goes round again only after a pop-up key. The cursor and colour are set anew on each pass,
  // since the pop-up may have changed the screen.
  for (;;) {
    if (!no_wait) hide_cursor(r);
    if (place) set_cursor(r.machine(), place->row, place->column);
    if (show) {
      const int attribute = q.p2.digits(p2::text_colour, 5);
      const std::uint16_t cell = read_cell(r);
      // The high byte of a cell is its colour and the low byte its character, so the character is
      // written back unchanged.
      if (attribute >= 0 && attribute <= 255 && (cell >> 8) != attribute)
        write_cell(r, static_cast<std::uint8_t>(cell), static_cast<std::uint8_t>(attribute));
      if (block) set_cursor_lines(r, 0, r.u8(data::video_mode) == 7 ? 12 : 7);
      else cursor_normal(r);
    }
    // With option N and no key waiting the word is 0, which becomes key code 0, and the reply is
    // that entry's action, 0.
    code = normalise_key(no_wait ? poll_key(r) : wait_key(r));
    const KeyEntry k = key_entry(r, code);
    clear_key_fields(q);
    if (k.key_class == key_class::data_character) {
      const char c = static_cast<char>(code);
      // The reply stays "99" for a data character.
      q.p1.set_byte(p1::alpha_value, static_cast<std::uint8_t>(has('U') ? upper_ascii(c) : c));
      break;
    }
    if (k.key_class == key_class::popup) {
      popup_key(r, &q, code);
      continue;
    }
    set_reply_code(r, q, code);
    break;
  }
  mark_editing_key(r, q, code);
  // Fills the last three digits of the value just zeroed: F9, key code 181, gives 139.
  q.p1.set_digits(p1::numeric_value + 9, key_entry(r, code).client_code, 3);
  if (!no_wait) hide_cursor(r);
  return 0;
}

std::uint16_t request_ks(const Resident& r, Request& q) {
  const int action = q.p1.digits(p1::row, 2), cls = q.p1.digits(p1::column, 1);
  const bool known = cls == key_class::not_allowed || cls == key_class::ends || cls == key_class::validates ||
                     cls == key_class::popup;
  // Action 0 is refused because the data characters carry it; changing its class would stop
  // ordinary typing. Classes 3 and 7 cannot be given to a key either.
  if (!known || action == 0) return invalid;
  // Several keys can share an action: 21 belongs to both key code 4 and F4, so both change.
  for (int k = 0; k < 256; ++k)
    if (key_entry(r, k).action == action) set_key_class(r, k, static_cast<std::uint8_t>(cls));
  return 0;
}

std::uint16_t request_rl(const Resident& r, Request& q) {
  const int count = q.p1.digits(p1::length, 2);
  if (count < 0 || count > work_line_length) return invalid;
  // The text arrives in the work line, which is read back below.
  read_shadow_text(r, request_row(q), request_column(q), count);
  std::string text = work_line(r);
  // Padding to 80 clears what the field held beyond the text read.
  text.resize(80, ' ');
  q.p1.set_text(p1::alpha_value, text);
  return 0;
}

}  // namespace qv::ksc
