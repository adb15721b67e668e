/*
 * Carries out the accept and the Escape of a record form, and shows and hides the numbered
 * key-help windows. Failures are not returned to the caller: they set the Escape event on the
 * form. key_help_shown remembers the last window between field entries, so moving among fields
 * with the same help redraws nothing.
 */
#include "ui/editor_exits.h"

#include <array>

#include "platform/kit/kit_form.h"
#include "platform/kit/kit_window.h"
#include "records/app_state.h"
#include "records/message_boxes.h"
#include "records/message_table.h"
#include "records/record_copies.h"
#include "records/record_forms.h"
#include "screenkit/kit_calls.h"
#include "ui/start_up.h"

namespace qv::ui {

std::int16_t key_help_shown = key_help_none;

namespace {

// The order is the numbering that show_key_help takes, so moving an entry changes the help its
// callers get.
std::array<kit::window*, 6> key_help_windows() {
  const records::app_state& a = records::app();
  return {a.id_key_help, a.store_key_help, a.flist_key_help, a.fl_scr_key_help, a.act_key_help, a.al_scr_key_help};
}

void end_unless(kit::form* form, int ok) {
  if (!ok) kit::form_set_event(form, kit::ev_escape);
}

}  // namespace

void show_key_help(int n) {
  // Handled before the range check, which would drop 8192 and leave the old number in place.
  if (n == key_help_none) {
    key_help_shown = key_help_none;
    return;
  }
  if (n == key_help_shown || n < 0 || n > 5) return;
  key_help_shown = static_cast<std::int16_t>(n);
  kit::window* w = key_help_windows()[static_cast<std::size_t>(n)];
  if (kit::win_shown(w)) kit::win_hide(w);
  screenkit::must_show_window(w, __LINE__, start_module);
}

void hide_key_help() {
  for (kit::window* w : key_help_windows())
    if (w && kit::win_shown(w)) kit::win_hide(w);
  key_help_shown = key_help_none;
}

void save_form_record(kit::form* form, int table) {
  if (!records::save_screen(form, table)) {
    kit::form_set_event(form, kit::ev_escape);
    return;
  }
  // Reached only once the save has succeeded; page_records returning 0 ends the form.
  if (records::page_request == -1 || records::page_request == 1)
    end_unless(form, records::page_records(form, table, records::page_request));
  if (records::page_request == 0) {
    records::clear_screen_copy(table);
    kit::form_show_data(form);
  }
}

void ask_save_changes(kit::form* form, int table) {
  if (!(kit::form_kit_flags(form) & kit::kf_changed)) return;
  if (records::ask_default_yes(records::message_table[records::msg_save_changes])) {
    kit::form_show_all(form);
    kit::form_set_kit_flags(form, kit::kf_changed, true);
    records::save_screen(form, table);
    kit::form_set_event(form, kit::ev_escape);
    return;
  }
  // With the changed mark cleared, another call returns at once and does not ask again.
  kit::form_set_kit_flags(form, kit::kf_changed, false);
  kit::form_set_kit_flags(form, kit::kf_unchecked, true);
}

}  // namespace qv::ui
