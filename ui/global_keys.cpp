/*
 * Handlers for keys that hold for the whole run, because bind_global_keys puts them into the kit's
 * own menu, list, help, field and region-field tables. Four of them pass straight on to a kit key
 * function; the two Escape handlers also steer a form by setting its next event. They share
 * choice_form, which the store editor and the settings form set before their lists can open.
 */
#include "ui/global_keys.h"

#include "platform/kit/kit_events.h"
#include "platform/kit/kit_form.h"
#include "records/message_boxes.h"
#include "records/message_table.h"

namespace qv::ui {

kit::form* choice_form = nullptr;

int main_menu_escape(kit::kit_call& c) {
  const bool quit = records::ask_default_yes(records::message_table[records::msg_quit]) != 0;
  // A yes ends the menu as if accepted; a no must set ev_keep.
  kit::form_set_event(c.frm, quit ? kit::ev_accept : kit::ev_keep);
  return 1;
}

int choice_space_key(kit::kit_call& c) { return kit::key_list_down(c); }

int choice_escape_key(kit::kit_call& c) {
  kit::key_list_escape(c);
  // Before any form is noted, Escape just closes the list.
  if (choice_form) kit::form_set_event(choice_form, kit::ev_previous);
  return 1;
}

int help_space_key(kit::kit_call& c) { return kit::key_help_toggle(c); }

// The kit's End already goes just past a text's last non-blank character (to the first
// position of an empty field) and to the last position of other fields.
int field_end_key(kit::kit_call& c) { return kit::key_field_end(c); }

int field_home_key(kit::kit_call& c) { return kit::key_field_home(c); }

void bind_global_keys() {
  using kit::kit_table;
  kit::evt_key_bind(kit::evt_kit_table(kit_table::menu), kit::kc_esc, main_menu_escape);
  kit::evt_key_bind(kit::evt_kit_table(kit_table::list), kit::kc_space, choice_space_key);
  kit::evt_key_bind(kit::evt_kit_table(kit_table::list), kit::kc_esc, choice_escape_key);
  kit::evt_key_bind(kit::evt_kit_table(kit_table::help), kit::kc_space, help_space_key);
  kit::evt_key_bind(kit::evt_kit_table(kit_table::field), kit::kc_end, field_end_key);
  kit::evt_key_bind(kit::evt_kit_table(kit_table::region_field), kit::kc_end, field_end_key);
  kit::evt_key_bind(kit::evt_kit_table(kit_table::region_field), kit::kc_home, field_home_key);
}

}  // namespace qv::ui
