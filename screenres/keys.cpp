/*
 * Turns BIOS key words into key codes, decides what a key does to the request that waits for it,
 * and runs the pop-ups. The wait functions normalise a word, look up its class and handle pop-up
 * keys themselves, so their callers receive the remaining classes. classify_key starts from the
 * table's class and lets the request's option letters override it.
 */
#include "screenres/keys.h"

#include "screenres/digits.h"
#include "screenres/dos_bios.h"
#include "screenres/message_line.h"
#include "screenres/redisplay.h"
#include "screenres/refer_view.h"
#include "screenres/request_codes.h"
#include "screenres/screen_levels.h"

namespace qv::ksc {

namespace {

// Equals the table's client code for F9: 181 - 42.
constexpr int client_code_f9 = 139;

}  // namespace

int normalise_key(std::uint16_t key_word) {
  const int ch = key_word & 0xFF, scan = key_word >> 8;
  if (ch >= 0x01 && ch <= 0x7F) return ch;
  // Alt-A arrives as 1E00h: scan code 30 + 114 gives 144.
  if (ch == 0x00 || ch == 0xE0) return scan >= 0x0E && scan <= 0x84 ? scan + 114 : 0;
  return 0;
}

std::string key_options(const Request& q) {
  switch (q.request_number) {
    case request::IN: return q.p1.text(15, 3);
    case request::CN: return q.p1.text(p1::key_option, 1) + "A";
    case request::DM:
    case request::DX: return q.p1.text(p1::column, 1);
    default: return {};
  }
}

void set_reply_code(const Resident& r, const Request& q, int key_code) {
  q.p1.set_text(p1::reply, digits_text(key_entry(r, key_code).action, 2));
}

int classify_key(const Resident& r, const Request& q, int key_code, bool with_options) {
  const KeyEntry k = key_entry(r, key_code);
  // Leaving the options out drops the letter rules, but IN's own rules for F9, Up and Down still
  // apply.
  const std::string options = with_options ? key_options(q) : std::string();
  auto has = [&](char c) { return options.find(c) != std::string::npos; };
  const bool in = q.request_number == request::IN;
  int result = k.key_class;
  std::string reply = digits_text(k.action, 2);
  // X lets keys that are not allowed end the wait if they have an action. F9 is left out, since IN
  // treats it separately below.
  if (has('X') && k.key_class == key_class::not_allowed && k.action != 0 && k.client_code != client_code_f9)
    result = key_result::ends;
  switch (k.action) {
    case action::f9:
      if (in && result != key_result::ends) {
        result = key_result::ends;
        // Replaces F9's own action, 30. If the table already makes F9 an ending key, the reply
        // stays "30".
        reply = "19";
      }
      break;
    case action::tab:
      // The first matching letter wins. A and B report 18, and E and e report 09, whether Tab or
      // Esc was pressed; X leaves each key its own action.
      if (has('E')) result = key_result::exit_shown;
      else if (has('e')) result = key_result::cleared;
      else if (has('A')) result = key_result::not_processed, reply = "18";
      else if (has('B')) result = key_result::cleared, reply = "18";
      else if (has('X')) result = key_result::cleared;
      break;
    case action::esc:
      if (has('A')) result = key_result::not_processed;
      else if (has('B')) result = key_result::cleared;
      else if (has('E')) result = key_result::exit_shown, reply = "09";
      else if (has('e')) result = key_result::cleared, reply = "09";
      else if (has('X')) result = key_result::cleared;
      break;
    case action::up:
    case action::down: {
      const char type = q.p1.ch(p1::field_type);
      // In the other cases of IN, without P or X, Down validates and Up ends without validation.
      // With X and another field type, the result set by the X rule above stands.
      if (in && (type == 'A' || type == 'L') && (has('L') || has('X') || has('P'))) result = key_result::validates;
      else if (has('P')) result = key_result::ends;
      else if (!has('X') && in) result = k.action == action::down ? key_result::validates : key_result::ends;
      break;
    }
    case action::pgup:
    case action::pgdn:
      if (has('P')) result = key_result::ends;
      break;
    default:
      break;
  }
  // Comes after the switch and overrides its result: option '3' makes action 3 end the wait.
  if (k.action >= 1 && k.action <= 7 && has(static_cast<char>('0' + k.action))) result = key_result::ends;
  if ((k.action == 1 || k.action == 2) && has('D')) result = key_result::ends;
  // Written whatever the result is, even for a key that is not allowed.
  q.p1.set_text(p1::reply, reply);
  return result;
}

int wait_data_key(const Resident& r, const Request* q) {
  for (;;) {
    const int code = normalise_key(wait_key(r));
    if (key_entry(r, code).key_class != key_class::popup) return code;
    // q may be null here; popup_key tests it before use.
    popup_key(r, q, code);
  }
}

int read_key_at(const Resident& r, const Request* q, int row, int column) {
  set_cursor(r.machine(), row, column);
  cursor_normal(r);
  const int code = wait_data_key(r, q);
  hide_cursor(r);
  return code;
}

void popup_key(const Resident& r, const Request* q, int key_code) {
  // KS can give class 8 to other actions as well. Such a key does nothing here, and the wait goes
  // on.
  const int action = key_entry(r, key_code).action;
  if (action == action::f9 && q && q->request_number == request::IN) {
    // The message may move the cursor and the range; the entry goes on where it was.
    std::uint16_t shape = 0;
    const std::uint16_t cursor = get_cursor(r, shape);
    const CellRange range = redisplay_range(r);
    condition_message(r, q, "Vistell not available", 0);
    set_redisplay_range(r, range.start, range.end);
    set_cursor(r.machine(), cursor >> 8, cursor & 0xFF);
    set_cursor_lines(r, shape >> 8, shape & 0xFF);
  } else if (action == action::alt_f9 && r.i16(data::current_level) == 1) {
    refer_view(r);
  }
}

}  // namespace qv::ksc
