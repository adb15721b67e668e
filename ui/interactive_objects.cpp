/*
 * Fills the application state with the screens used from the main menu, and frees part of them at
 * the end of the run. Loading goes from help text, choice lists and settings to a single opening
 * of the screen library, from which the menu, windows and forms are read. Stored names are bound
 * to functions through function_table.
 */
#include "ui/interactive_objects.h"

#include <memory>

#include "platform/kit/kit_form.h"
#include "platform/kit/kit_window.h"
#include "records/app_state.h"
#include "records/message_boxes.h"
#include "records/settings_file.h"
#include "screenkit/keyword_files.h"
#include "screenkit/kit_calls.h"
#include "screenkit/library.h"
#include "ui/function_table.h"
#include "ui/start_up.h"

namespace qv::ui {

void load_interactive_objects() {
  using namespace screenkit;
  kit::window* loading = records::status_line(-1, -1, "Loading - Please wait");
  load_help_text();
  records::app_state& a = records::app();
  // Loaded before the forms, since set_up and act_defs below are read with these lists.
  a.choice_file = load_choice_file(__LINE__, start_module);
  records::read_setup();

  std::unique_ptr<library> lib = must_open_library(program_library, __LINE__, start_module);
  a.main_menu = must_read_menu("main_menu", 1, function_table, *lib, __LINE__, start_module);
  // The window belongs to the menu's form, so it can be fetched only once the menu is read.
  a.menu_window = kit::form_window(a.main_menu);
  a.key_form_help = must_read_window("key_form_help", nullptr, *lib, __LINE__, start_module);
  a.id_key_help = must_read_window("id_key_help", nullptr, *lib, __LINE__, start_module);
  a.run_activity_form =
      must_read_form("run_activity", a.run_activity_buffer, function_table, nullptr, *lib, __LINE__, start_module);
  a.about_to_poll_form =
      must_read_form("about_to_poll", a.about_to_poll_buffer, function_table, nullptr, *lib, __LINE__, start_module);
  a.run_act_key_hel = must_read_window("run_act_key_hel", nullptr, *lib, __LINE__, start_module);
  kit::memory_file* choices = a.choice_file.get();
  a.set_up_form = must_read_form("set_up", a.set_up_buffer, function_table, choices, *lib, __LINE__, start_module);
  a.act_defs_form = must_read_form("act_defs", a.act_defs_buffer, function_table, choices, *lib, __LINE__, start_module);
  a.dup_key_form = must_read_form("dup_key", a.dup_key_buffer, function_table, nullptr, *lib, __LINE__, start_module);
  a.dk_key_help_win = must_read_window("dk_key_help_win", nullptr, *lib, __LINE__, start_module);
  a.last_poll_stat_form =
      must_read_form("last_poll_stat", a.last_poll_stat_buffer, function_table, nullptr, *lib, __LINE__, start_module);
  a.lp_store_form = must_read_form("lp_store", a.lp_store_buffer, function_table, nullptr, *lib, __LINE__, start_module);
  dl_close(std::move(lib));
  // The message comes down only after the library is closed.
  kit::win_hide(loading);
  kit::win_remove(loading);
}

void free_interactive_objects() {
  records::app_state& a = records::app();
  // A menu still on the screen is taken down before its form is freed.
  if (kit::form_shown(a.main_menu)) kit::form_down(a.main_menu);
  for (kit::form** f : {&a.main_menu, &a.stores_form, &a.file_list_form, &a.act_list_form, &a.run_activity_form,
                        &a.set_up_form}) {
    // The editors' forms are null until their editor is first used, so each pointer is checked.
    if (*f) kit::form_free(*f);
    *f = nullptr;
  }
  a.menu_window = nullptr;
  // The choice lists go after the forms that were read with them.
  a.choice_file.reset();
}

}  // namespace qv::ui
