/*
 * Carries out the record editors' keys: each handler passes its form, with a table or mode, to the
 * record functions, and tells the form how to go on by setting an event. Where a key means
 * something else in a row region, c.rgn decides, being null outside one. Duplicating a record runs
 * a second form, dup_key, on top of the editor, with a key table of its own.
 */
#include "ui/key_handlers.h"

#include <array>
#include <string>

#include "common/bytes.h"
#include "platform/kit/kit_events.h"
#include "platform/kit/kit_form.h"
#include "platform/kit/kit_screen.h"
#include "records/app_state.h"
#include "records/db_tables.h"
#include "records/form_buffers.h"
#include "records/last_poll.h"
#include "records/message_boxes.h"
#include "records/message_table.h"
#include "records/record_copies.h"
#include "records/record_forms.h"
#include "records/settings_file.h"
#include "screenkit/kit_calls.h"
#include "ui/key_tables.h"
#include "ui/start_up.h"

namespace qv::ui {

namespace {

constexpr int row_cells = 3;  // the columns of "file_list_sr" and "act_list_sr"

// A record action's failure (already shown by the table operations) ends the form.
void escape_unless(kit::form* form, int ok) {
  // The paging and delete functions report failure as 0, so any other result leaves the form
  // running.
  if (!ok) kit::form_set_event(form, kit::ev_escape);
}

// The step is -1 for the previous record and 1 for the next.
int page(kit::kit_call& c, int table, int step) {
  escape_unless(c.frm, records::page_records(c.frm, table, step));
  return 1;
}

int remove(kit::kit_call& c, int table) {
  escape_unless(c.frm, records::delete_current(c.frm, table));
  return 1;
}

// Text in any one column is enough to make the row count as used.
bool row_used(kit::item* region, int row) {
  for (int col = 0; col < row_cells; ++col)
    if (!kit::region_get_text(region, row, col).empty()) return true;
  return false;
}

// F4 in a region: the current row copied into a new row below it.
void duplicate_row(kit::item* region) {
  int row = 0, col = 0;
  kit::region_position(region, row, col);
  std::array<std::string, row_cells> cells;
  for (int i = 0; i < row_cells; ++i) cells[static_cast<std::size_t>(i)] = kit::region_get_text(region, row, i);
  // The first column decides whether there is a row to copy, even if the other cells hold text.
  if (cells[0].empty()) return;
  // Inserting moves every row below down by one and drops the last: never one in use.
  const int last = kit::region_row_count(region) - 1;
  // In a region of 10 rows last is 9: from row 4, with row 9 empty, the copy lands in row 5 and
  // old rows 5 to 8 become 6 to 9. From row 9 there is no row below to take it.
  if (row >= last || row_used(region, last)) return;
  kit::region_insert_row(region, row + 1);
  for (int i = 0; i < row_cells; ++i) kit::region_put_text(region, row + 1, i, cells[static_cast<std::size_t>(i)]);
  kit::region_goto(region, row + 1, 0);
}

// F4 on an id field: the record shown, saved under a new id.
void duplicate_record_as_asked(kit::form* form) {
  const int editor = records::screen_of_field(form);
  // Item 0 is the id field; a negative editor means that the form belongs to no record editor.
  if (editor < 0 || kit::form_current_item(form) != 0) return;
  if (!records::is_current_id(form, editor)) return;
  if (kit::form_kit_flags(form) & kit::kf_changed) {
    records::show_message(records::message_table[records::msg_save_before_dup]);
    return;
  }
  records::app_state& a = records::app();
  // Cleared so that the id typed last time is not offered again.
  a.dup_key_buffer.fill(0);
  if (ask_dup_key() == kit::ev_escape) return;
  std::string id = get_text(a.dup_key_buffer, 0, a.dup_key_buffer.size());
  // Cuts trailing blanks: in "AB  " the last other character is at 1, so the text is erased from
  // 2. With blanks alone the search gives npos, which plus 1 wraps to 0 and empties the id.
  id.erase(id.find_last_not_of(' ') + 1);
  if (id.empty()) return;
  if (editor == records::QVSTORES) id = records::normalize_id(id);
  // Only a database failure ends the editor; after any other result the form goes on.
  if (records::duplicate_record(form, id, editor) == records::kDbFailed) kit::form_set_event(form, kit::ev_escape);
}

// Shows a last-poll form until a key is pressed.
void show_until_key(kit::form* form) {
  screenkit::must_display_form(form, __LINE__, start_module);
  kit::key_wait();
  kit::form_down(form);
}

}  // namespace

int prev_store(kit::kit_call& c) { return page(c, records::QVSTORES, -1); }
int next_store(kit::kit_call& c) { return page(c, records::QVSTORES, 1); }
int prev_file_list(kit::kit_call& c) { return page(c, records::QVFLISTS, -1); }
int next_file_list(kit::kit_call& c) { return page(c, records::QVFLISTS, 1); }
int prev_activity(kit::kit_call& c) { return page(c, records::QVACTIVS, -1); }
int next_activity(kit::kit_call& c) { return page(c, records::QVACTIVS, 1); }

int delete_store(kit::kit_call& c) { return remove(c, records::QVSTORES); }
int delete_file_list(kit::kit_call& c) { return remove(c, records::QVFLISTS); }
int delete_activity(kit::kit_call& c) { return remove(c, records::QVACTIVS); }

int duplicate_key(kit::kit_call& c) {
  if (c.rgn) duplicate_row(c.rgn);
  else duplicate_record_as_asked(c.frm);
  return 1;
}

int show_store_last_poll(kit::kit_call& c) {
  // A result of -1 means there is no poll to display, so the form is not put up.
  if (records::show_last_poll(c.frm, records::lp_of_store) != -1) show_until_key(records::app().lp_store_form);
  return 1;
}

int show_act_last_poll(kit::kit_call& c) {
  const int mode = c.rgn ? records::lp_of_event_row : records::lp_of_activity;
  if (records::show_last_poll(c.frm, mode) != -1) show_until_key(records::app().last_poll_stat_form);
  return 1;
}

int reset_port_fields(kit::kit_call& c) {
  if (kit::form_current_item(c.frm) == 0) return 1;
  // This must come first, as the values shown below are read back from the stores buffer it fills.
  records::setup_to_store_form();
  namespace at = records::stores_form_at;
  const std::span<const std::uint8_t> b = records::app().stores_buffer;
  auto character = [&](std::size_t i) { return std::string(1, static_cast<char>(b[i])); };
  // The port's text is as wide as the gap between its offset and that of the connect byte; the
  // baud rate is a number and is turned into digits.
  const std::pair<const char*, std::string> fields[] = {
      {"port_name", get_text(b, at::port, at::connect - at::port)},
      {"connection", character(at::connect)},
      {"baud_rate", std::to_string(get_i32(b, at::baud_rate))},
      {"data_bits", character(at::data_bits)},
      {"stop_bits", character(at::stop_bits)},
      {"parity", character(at::parity)}};
  for (const auto& [name, text] : fields) kit::field_put_text(kit::form_item_by_name(c.frm, name), text);
  return 1;
}

int region_up_key(kit::kit_call& c) {
  if (c.rgn) {
    int row = 0, col = 0;
    kit::region_position(c.rgn, row, col);
    return row > 0 ? kit::key_row_up(c) : kit::key_prev_item(c);
  }
  // From item 2 Up goes to item 1, but from item 1 it stays, so Up does not lead back onto the id
  // field.
  if (kit::form_current_item(c.frm) > 1) kit::key_prev_item(c);
  return 1;
}

// Binding a key to this makes it do nothing.
int key_ignore(kit::kit_call&) { return 1; }

kit::event_code ask_dup_key() {
  // The table lasts until the function returns, so F10 is ignored in this form alone and the
  // editor's keys are back afterwards.
  form_keys_in_force keys(plain_form_keys());
  kit::evt_key_bind(keys.table(), kit::kc_f10, key_ignore);
  records::app_state& a = records::app();
  screenkit::must_show_window(a.dk_key_help_win, __LINE__, start_module);
  const kit::event_code ended = screenkit::must_run_form(0, a.dup_key_form, __LINE__, start_module);
  kit::win_hide(a.dk_key_help_win);
  return ended;
}

}  // namespace qv::ui
