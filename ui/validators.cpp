/*
 * Checks what the operator typed, field by field and then form by form. Number fields go through
 * decimal_value, id fields through check_id_exists and the two list forms through needs_a_row,
 * while single-character fields look at their first character only. Apart from val_yes_no,
 * refusals end in refuse, which shows the message and yields the 0. The name and form validators
 * accept untested when is_current_id says no.
 */
#include "ui/validators.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include "common/yes_flag.h"
#include "platform/kit/kit_form.h"
#include "records/app_state.h"
#include "records/db_tables.h"
#include "records/form_buffers.h"
#include "records/message_boxes.h"
#include "records/message_table.h"
#include "records/record_copies.h"
#include "records/record_forms.h"
#include "records/table_operations.h"

namespace qv::ui {

using records::message_table;

namespace {

constexpr std::size_t id_length = 5;
constexpr std::int64_t largest_timeout = 32767;  // what the activity's 16-bit time-out holds

// The character at `i`, or 0 past the end (the texts come from fixed-width fields).
char at(std::string_view text, std::size_t i) { return i < text.size() ? text[i] : '\0'; }

// The text read as a decimal number the way atol reads one (leading blanks, a sign, digits up
// to the first other character), whole: the value is never cut to a narrower type.
std::int64_t decimal_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Further digits are dropped once the value has reached 2^40, so it stays below 1.1e13 and
  // cannot overflow however long the text: sixteen nines read as thirteen.
  std::int64_t v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    if (v < (std::int64_t{1} << 40)) v = v * 10 + (text[i] - '0');  // far past any field's range
  return negative ? -v : v;
}

int refuse(std::string_view message) {
  records::show_message(message);
  return 0;
}

int refuse(records::MessageId message) { return refuse(message_table[message]); }

// Blanks from `from` up to the text's last non-blank character.
bool inner_blank(std::string_view text, std::size_t from) {
  // Trailing blanks do not count: in "a b  " the last non-blank is at 2, and the blank at 1 is
  // found. A text of blanks alone has no inner blank.
  const std::size_t last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return false;
  for (std::size_t i = from; i < last; ++i)
    if (text[i] == ' ') return true;
  return false;
}

// Indexed by the table number, which also serves as the editor number, so the order must follow
// QVSTORES, QVFLISTS and QVACTIVS.
constexpr std::array<records::MessageId, 3> table_words = {records::msg_store, records::msg_filelist,
                                                           records::msg_activity};

kit::item* named(kit::form* form, std::string_view name) { return kit::form_item_by_name(form, name); }

// Accepted unless the form shows the record of its buffer and the first cell of `region` is
// empty; then the cursor goes to that cell and `message` is shown.
int needs_a_row(kit::kit_call& c, int editor, std::string_view region_name, records::MessageId message) {
  if (!records::is_current_id(c.frm, editor)) return 1;
  kit::item* region = named(c.frm, region_name);
  // A form that lacks the region is accepted too. Only the first cell is read, so an entry in a
  // later row does not make up for an empty first one.
  if (!region || !kit::region_get_text(region, 0, 0).empty()) return 1;
  kit::form_set_event(c.frm, kit::form_item_index(c.frm, region));
  kit::region_goto(region, kit::ev_first, kit::ev_first);
  return refuse(message);
}

}  // namespace

int skip_blanks(std::string_view text) { return text.find_first_not_of(' ') != std::string_view::npos ? 1 : 0; }

int check_id_exists(std::string_view text, int table) {
  std::string id(text.substr(0, id_length));
  // For blanks alone find_last_not_of gives npos, which wraps to 0 when 1 is added, so erase
  // empties the id and the next test accepts it.
  id.erase(id.find_last_not_of(' ') + 1);
  if (id.empty()) return 1;
  // Done before the lookup, so the message below also shows the normalized id and not the typed
  // one.
  if (table == records::QVSTORES) id = records::normalize_id(id);
  if (records::db_find(id, table) == 0) return 1;
  return refuse(std::string(message_table[table_words[static_cast<std::size_t>(table)]]) + " " + id + " is " +
                message_table[records::msg_not_on_file]);
}

int val_baud_rate(kit::kit_call& c) {
  const std::int64_t baud = decimal_value(c.text);
  // Tries 300, 600, 1200 and so on up to 38400. Doubling 300 never gives 57600, hence the separate
  // test below.
  for (std::int64_t rate = 300; rate <= 38400; rate *= 2)
    if (baud == rate) return 1;
  if (baud == 57600 || baud == 115200) return 1;
  return refuse(records::msg_bad_baud);
}

int val_data_bits(kit::kit_call& c) {
  const char first = at(c.text, 0);
  return first == '7' || first == '8' ? 1 : refuse(records::msg_bad_data_bits);
}

int val_stop_bits(kit::kit_call& c) {
  const char first = at(c.text, 0);
  return first == '1' || first == '2' ? 1 : refuse(records::msg_bad_stop_bits);
}

int val_parity(kit::kit_call& c) {
  const char first = at(c.text, 0);
  return first == 'N' || first == 'O' || first == 'E' ? 1 : refuse(records::msg_bad_parity);
}

int val_yes_no(kit::kit_call& c) {
  const char first = at(c.text, 0);
  return first == ' ' || first == 'Y' || first == 'N' ? 1 : 0;
}

int val_device_id(kit::kit_call& c) {
  return skip_blanks(c.text) && !inner_blank(c.text, 0) ? 1 : refuse(records::msg_bad_device);
}

int val_pathname(kit::kit_call& c) {
  if (c.text.empty()) return 1;
  const bool bad = c.text.find_first_of("<>|?*") != std::string_view::npos || inner_blank(c.text, 1);
  return bad ? refuse(records::msg_bad_filename) : 1;
}

int val_store_fname(kit::kit_call& c) {
  constexpr std::string_view same = "<same>";
  // Tested ahead of val_pathname, which would refuse the angle brackets. Only blanks may follow
  // the word: "<same>x" goes on to the path test and fails there. The second substr cannot throw,
  // since the match proves at least six characters.
  if (c.text.substr(0, same.size()) == same && !skip_blanks(c.text.substr(same.size()))) return 1;
  return val_pathname(c);
}

int val_time_str(kit::kit_call& c) {
  const std::string_view t = c.text;
  if (!skip_blanks(t) || t.substr(0, 4) == "ASAP") return 1;
  auto digit = [&](std::size_t i, char high) { return at(t, i) >= '0' && at(t, i) <= high; };
  // The second digit may run to 9 after 0 or 1 but only to 3 after 2, so 23 passes and 24 does
  // not.
  const bool hours = digit(0, '2') && digit(1, at(t, 0) == '2' ? '3' : '9');
  // Good hours without a colon get their own message: 0930 is told about the colon, while 24:00
  // and 9:30 get the general one below.
  if (hours && at(t, 2) != ':') return refuse(records::msg_time_missing_colon);
  if (!hours || !digit(3, '5') || !digit(4, '9')) return refuse(records::msg_bad_time);
  return 1;
}

int val_timeout(kit::kit_call& c) {
  // A text without digits reads as 0, so a blank time-out is refused with the zero message, while
  // val_retries accepts a blank.
  const std::int64_t seconds = decimal_value(c.text);
  if (seconds == 0) return refuse(records::msg_timeout_zero);
  if (seconds < 0) return refuse(records::msg_timeout_negative);
  if (seconds > largest_timeout) return refuse(records::msg_timeout_too_large);
  return 1;
}

int val_retries(kit::kit_call& c) { return decimal_value(c.text) < 0 ? refuse(records::msg_retries_negative) : 1; }

int val_store_id(kit::kit_call& c) { return check_id_exists(c.text, records::QVSTORES); }
int val_file_list(kit::kit_call& c) { return check_id_exists(c.text, records::QVFLISTS); }
int val_act_id(kit::kit_call& c) { return check_id_exists(c.text, records::QVACTIVS); }

int val_name_field(kit::kit_call& c) {
  if (skip_blanks(c.text)) return 1;
  const int editor = records::screen_of_field(c.frm);
  // The sign is tested first because the editor number indexes table_words below.
  if (editor < 0 || !records::is_current_id(c.frm, editor)) return 1;
  return refuse(std::string(message_table[table_words[static_cast<std::size_t>(editor)]]) + " " +
                message_table[records::msg_name_blank]);
}

int val_store_form(kit::kit_call& c) {
  if (!records::is_current_id(c.frm, records::QVSTORES)) return 1;
  kit::item* phone = named(c.frm, "data_phone");
  if (skip_blanks(kit::field_get_text(phone))) return 1;
  // The engine dials unless the flag says yes; the form asks the same question of it.
  if (is_yes(static_cast<char>(records::app().stores_buffer[records::stores_form_at::connect]))) return 1;
  kit::form_set_event(c.frm, kit::form_item_index(c.frm, phone));
  return refuse(records::msg_modem_needs_phone);
}

int val_file_form(kit::kit_call& c) {
  return needs_a_row(c, records::QVFLISTS, "file_list_sr", records::msg_filelist_needs_file);
}

int val_act_form(kit::kit_call& c) {
  return needs_a_row(c, records::QVACTIVS, "act_list_sr", records::msg_activity_needs_event);
}

}  // namespace qv::ui
