// The keys the interactive run binds into the kit's own tables for the whole run: Escape in
// menus asks whether to quit, space and Escape in choice lists, space in the help window, and
// End and Home in fields.
#pragma once

#include "platform/kit/kit_types.h"

namespace qv::ui {

// The form whose choice lists are open: Escape in a list steps it back one item.
extern kit::form* choice_form;

int main_menu_escape(kit::kit_call& c);   // "Do you wish to quit Quorvane": yes ends the menu
int choice_space_key(kit::kit_call& c);   // the next row, as Down
int choice_escape_key(kit::kit_call& c);  // closes the list, then choice_form one item back
int help_space_key(kit::kit_call& c);     // the help window to its other place
int field_end_key(kit::kit_call& c);      // after the text's last non-blank (a text field), else the last position
int field_home_key(kit::kit_call& c);     // the field's first position

// Binds them: menus Esc; lists space and Esc; help space; fields End; region fields End, Home.
void bind_global_keys();

}  // namespace qv::ui
