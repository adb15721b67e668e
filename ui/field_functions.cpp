#include "ui/field_functions.h"

#include <string>

#include "platform/kit/kit_form.h"
#include "records/app_state.h"
#include "records/db_tables.h"
#include "records/form_buffers.h"
#include "records/message_table.h"
#include "records/record_copies.h"
#include "records/record_forms.h"
#include "records/table_operations.h"
#include "ui/editor_exits.h"

namespace qv::ui {

namespace {

constexpr std::string_view same_name = "<same>";
constexpr int first_name = 0, second_name = 1, required_flag = 2;  // "file_list_sr"
constexpr int store_column = 0;                                      // "act_list_sr"

bool form_ending(const kit::kit_call& c) { return c.event == kit::ev_accept || c.event == kit::ev_escape; }

std::string cell(const kit::kit_call& c, int col) { return kit::region_get_text(c.rgn, c.row, col); }

bool changed(kit::form* form) { return (kit::form_kit_flags(form) & kit::kf_changed) != 0; }

// Puts a text into a field, leaving the form's changed mark as it was.
void put_field_quiet(kit::form* form, std::string_view name, std::string_view text) {
  const bool was = changed(form);
  kit::field_put_text(kit::form_item_by_name(form, name), text);
  kit::form_set_kit_flags(form, kit::kf_changed, was);
}

int form_exit(kit::kit_call& c, int table) {
  if (records::is_current_id(c.frm, table)) {
    if (c.event == kit::ev_accept) save_form_record(c.frm, table);
    else if (c.event == kit::ev_escape) ask_save_changes(c.frm, table);
  }
  records::page_request = 0;
  return 1;
}

// The id the id field held when the cursor came into it (show_id_help is the entry of every
// id field): what the form shows, perhaps with the operator's changes.
std::string id_at_entry;

// The id fields' exit: the record of the id typed onto the form. When the id is the one the
// field held, the form shows that record already, and reading it again would drop the
// operator's changes to it. Escape leaves the form: another id typed abandons what the form
// shows, so nothing is left to ask about; the form's exit asks about changes to the record.
int load_typed_id(kit::kit_call& c, int editor) {
  const std::string typed = kit::field_get_text(c.itm);
  const bool same = !typed.empty() && typed == id_at_entry;
  if (c.event == kit::ev_escape) {
    if (!same) kit::form_set_kit_flags(c.frm, kit::kf_changed, false);
    return 1;
  }
  if (same) return 1;
  return records::load_by_id(c.frm, editor);
}

int key_help(int n) {
  show_key_help(n);
  return 1;
}

}  // namespace

int put_cell_quiet(kit::form* form, kit::item* region, std::string_view text, int row, int col) {
  const bool was = changed(form);
  kit::region_put_text(region, row, col, text);
  if (!was) kit::form_set_kit_flags(form, kit::kf_changed, false);
  return was ? 1 : 0;
}

int end_store_id(kit::kit_call& c) { return load_typed_id(c, records::QVSTORES); }
int end_fl_id(kit::kit_call& c) { return load_typed_id(c, records::QVFLISTS); }
int end_al_id(kit::kit_call& c) { return load_typed_id(c, records::QVACTIVS); }

int beg_store_fname(kit::kit_call& c) {
  const std::string first = cell(c, first_name);
  if (first.empty()) {
    kit::region_goto(c.rgn, c.row, first_name);
    return 1;
  }
  const std::string second = cell(c, second_name);
  if (second.empty() || second == same_name) put_cell_quiet(c.frm, c.rgn, first, c.row, second_name);
  return 1;
}

int end_store_fname(kit::kit_call& c) {
  const std::string first = cell(c, first_name), second = cell(c, second_name);
  if ((second.empty() && !first.empty()) || (!second.empty() && second == first))
    put_cell_quiet(c.frm, c.rgn, same_name, c.row, second_name);
  return 1;
}

int end_hubfname(kit::kit_call& c) {
  if (form_ending(c)) return 1;
  if (!cell(c, first_name).empty()) {
    if (cell(c, required_flag).empty()) kit::region_put_text(c.rgn, c.row, required_flag, "N");
    return 1;
  }
  kit::region_delete_row(c.rgn, c.row);
  if (kit::region_top_row(c.rgn) <= c.row) kit::region_goto(c.rgn, c.row, first_name);
  return 1;
}

int end_fl_req(kit::kit_call& c) {
  if (cell(c, first_name).empty()) {
    namespace at = records::file_list_form_at;
    const std::uint8_t flag = records::app().file_list_buffer[at::rows + static_cast<std::size_t>(c.row) * at::row_size + at::required];
    if (flag != ' ') kit::region_put_text(c.rgn, c.row, required_flag, " ");
    // Not when the form ends: a move now would keep it running.
    if (!form_ending(c)) kit::region_goto(c.rgn, c.row, first_name);
    return 1;
  }
  if (cell(c, required_flag).empty()) kit::region_put_text(c.rgn, c.row, required_flag, "N");
  return 1;
}

int end_act_st_id(kit::kit_call& c) {
  const std::string id = cell(c, store_column);
  if (!id.empty()) {
    // Also when the form is accepted or left: the row is saved as it stands, and a run finds
    // store 007 only as "007".
    const std::string filled = records::normalize_id(id);
    if (filled != id) kit::region_put_text(c.rgn, c.row, store_column, filled);
    return 1;
  }
  if (form_ending(c)) return 1;
  // An event row starts with its store; the cursor may still go back up or to an earlier item.
  const int region_item = kit::form_item_index(c.frm, c.rgn);
  const bool backwards = c.event == kit::ev_previous || c.event == kit::ev_first ||
                         (c.event >= 0 && c.event < kit::ev_stay && c.event < region_item);
  if (!backwards) kit::region_goto(c.rgn, c.row, store_column);
  return 1;
}

int end_time_str(kit::kit_call& c) {
  if (kit::field_get_text(kit::form_item_by_name(c.frm, "beg_time")).empty())
    put_field_quiet(c.frm, "beg_time", records::message_table[records::msg_asap]);
  return 1;
}

int end_retries(kit::kit_call& c) {
  const std::string retries = kit::field_get_text(kit::form_item_by_name(c.frm, "retries"));
  if (retries.find_first_not_of(' ') == std::string::npos) put_field_quiet(c.frm, "retries", "0");
  return 1;
}

int end_act_row(kit::kit_call& c) {
  if (records::check_event_row(c.rgn, c.event) == records::kDbFailed) kit::form_set_event(c.frm, kit::ev_escape);
  return 1;
}

int end_store_form(kit::kit_call& c) { return form_exit(c, records::QVSTORES); }
int end_file_form(kit::kit_call& c) { return form_exit(c, records::QVFLISTS); }
int end_act_form(kit::kit_call& c) { return form_exit(c, records::QVACTIVS); }

int show_id_help(kit::kit_call& c) {
  id_at_entry = kit::field_get_text(c.itm);
  return key_help(0);
}
int sh_store_help(kit::kit_call&) { return key_help(1); }
int sh_file_help(kit::kit_call&) { return key_help(2); }
int sh_fl_sr_help(kit::kit_call&) { return key_help(3); }
int sh_act_help(kit::kit_call&) { return key_help(4); }
int sh_al_sr_help(kit::kit_call&) { return key_help(5); }

}  // namespace qv::ui
