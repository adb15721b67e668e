#include "ui/menu_actions.h"

#include <algorithm>
#include <memory>

#include "common/yes_flag.h"
#include "engine/run_dialog.h"
#include "platform/kit/kit_form.h"
#include "platform/kit/kit_window.h"
#include "records/app_state.h"
#include "records/db_tables.h"
#include "records/message_boxes.h"
#include "records/message_table.h"
#include "records/record_copies.h"
#include "records/settings_file.h"
#include "records/table_operations.h"
#include "screenkit/kit_calls.h"
#include "ui/editor_exits.h"
#include "ui/function_table.h"
#include "ui/global_keys.h"
#include "ui/key_tables.h"
#include "ui/start_up.h"

namespace qv::ui {

namespace {

using screenkit::must_read_form;
using screenkit::must_read_window;

// What differs between the three record editors.
struct editor {
  int table;
  kit::event_table* (*keys)();
  void (*load)(records::app_state&, screenkit::library&);  // the form and its key-help windows
  void (*prepare)(kit::form*);                              // before its tables open, or null
  const char* region;                                       // its row region, or null
  bool (*open)();                                           // its tables
  void (*close)();
};

// The store form's choice lists step it back on Escape, and a new store starts with this PC's
// line.
void prepare_stores(kit::form* form) {
  choice_form = form;
  records::setup_to_store_form();
}

void load_stores(records::app_state& a, screenkit::library& lib) {
  a.stores_form = must_read_form("stores", a.stores_buffer, function_table, a.choice_file.get(), lib, __LINE__, start_module);
  a.store_key_help = must_read_window("store_key_help", nullptr, lib, __LINE__, start_module);
}

void load_file_lists(records::app_state& a, screenkit::library& lib) {
  a.file_list_form = must_read_form("file_list", a.file_list_buffer, function_table, nullptr, lib, __LINE__, start_module);
  a.flist_key_help = must_read_window("flist_key_help", nullptr, lib, __LINE__, start_module);
  a.fl_scr_key_help = must_read_window("fl_scr_key_help", nullptr, lib, __LINE__, start_module);
}

void load_activities(records::app_state& a, screenkit::library& lib) {
  a.act_key_help = must_read_window("act_key_help", nullptr, lib, __LINE__, start_module);
  a.al_scr_key_help = must_read_window("al_scr_key_help", nullptr, lib, __LINE__, start_module);
  a.act_list_form = must_read_form("act_list", a.act_list_buffer, function_table, nullptr, lib, __LINE__, start_module);
}

// The store editor opens the stores, the last-poll results (F6) and the activities (the names
// F6 shows), in that order; the file-list editor its own table; the activity editor all four.
bool open_store_tables() {
  for (int t : {records::QVSTORES, records::QVLASTPL, records::QVACTIVS})
    if (records::db_open(t) != 0) return false;
  return true;
}
bool open_file_list_table() { return records::db_open(records::QVFLISTS) == 0; }
bool open_all_tables() { return records::db_open_all() == 0; }
void close_file_list_table() { records::db_close(records::QVFLISTS); }

const editor stores_editor = {records::QVSTORES, store_form_keys, load_stores, prepare_stores, nullptr,
                              open_store_tables, records::db_close_all};
const editor file_list_editor = {records::QVFLISTS, file_form_keys, load_file_lists, nullptr, "file_list_sr",
                                 open_file_list_table, close_file_list_table};
const editor activity_editor = {records::QVACTIVS, act_form_keys, load_activities, nullptr, "act_list_sr",
                                open_all_tables, records::db_close_all};

int run_editor(const editor& e) {
  form_keys_in_force keys(e.keys());
  records::app_state& a = records::app();
  if (!records::editor_form(e.table)) {
    std::unique_ptr<screenkit::library> lib = screenkit::must_open_library(screenkit::program_library, __LINE__, start_module);
    e.load(a, *lib);
    screenkit::dl_close(std::move(lib));
  }
  kit::form* form = records::editor_form(e.table);
  if (e.prepare) e.prepare(form);
  show_key_help(key_help_none);
  if (!e.open()) {
    e.close();  // what did open
    return 1;
  }
  records::clear_screen_copy(e.table);
  screenkit::must_display_form(form, __LINE__, start_module);
  screenkit::must_save_window(a.menu_window, __LINE__, start_module);
  kit::item* region = e.region ? kit::form_item_by_name(form, e.region) : nullptr;
  for (;;) {
    if (region) kit::region_goto(region, kit::ev_first, kit::ev_first);
    if (screenkit::must_process_form(0, form, __LINE__, start_module) == kit::ev_escape) break;
  }
  kit::win_restore_image(a.menu_window);
  e.close();
  kit::form_down(form);
  // The key bar of the editor's fields goes with the editor.
  hide_key_help();
  return 1;
}

}  // namespace

int upd_store(kit::kit_call&) { return run_editor(stores_editor); }
int upd_file_list(kit::kit_call&) { return run_editor(file_list_editor); }
int upd_act_list(kit::kit_call&) { return run_editor(activity_editor); }

int store_setup(kit::kit_call&) {
  form_keys_in_force keys(plain_form_keys());
  records::app_state& a = records::app();
  choice_form = a.set_up_form;
  screenkit::must_show_window(a.key_form_help, __LINE__, start_module);
  std::copy(a.settings.begin(), a.settings.end(), a.set_up_buffer.begin());
  // The line's field takes Y or N; the default, the byte 1, is yes.
  std::uint8_t& connect = a.set_up_buffer[records::setup_at::connect];
  connect = is_yes(static_cast<char>(connect)) ? 'Y' : 'N';
  screenkit::must_display_form(a.set_up_form, __LINE__, start_module);
  kit::event_code ended = screenkit::must_process_form(0, a.set_up_form, __LINE__, start_module);
  if (ended == kit::ev_escape && (kit::form_kit_flags(a.set_up_form) & kit::kf_changed) &&
      records::ask_default_yes(records::message_table[records::msg_save_changes])) {
    kit::form_show_all(a.set_up_form);
    ended = kit::ev_accept;
  }
  // The file is replaced whole or not at all; a failure is shown and the settings stay.
  if (ended == kit::ev_accept) records::write_setup();
  kit::form_down(a.set_up_form);
  kit::win_hide(a.key_form_help);
  return 1;
}

int run_activity(kit::kit_call&) {
  if (records::db_open_all() != 0) return -53;
  engine::run_dialog();
  return 1;
}

int exit_quorvane(kit::kit_call& c) {
  kit::form_set_event(c.frm, kit::ev_accept);
  return 1;
}

}  // namespace qv::ui
