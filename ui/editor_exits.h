// What the three record editors share: the accept and the Escape of their forms (called by the
// form exits, field_functions.h) and the key-help window of the field being entered.
#pragma once

#include <cstdint>

#include "platform/kit/kit_types.h"

namespace qv::ui {

// The number (0 to 5) of the key-help window last shown, or key_help_none.
inline constexpr std::int16_t key_help_none = 8192;
extern std::int16_t key_help_shown;

// Shows key-help window n on top (0 "id_key_help", 1 "store_key_help", 2 "flist_key_help",
// 3 "fl_scr_key_help", 4 "act_key_help", 5 "al_scr_key_help") unless it was the last shown;
// key_help_none forgets the last one and shows nothing.
void show_key_help(int n);
// Hides the key-help windows of the editors (when an editor returns).
void hide_key_help();

// The accept of a record form: saves it, then makes the paging asked for, or clears the form
// for the next record. A failure ends the form as Escape does.
void save_form_record(kit::form* form, int table);
// The Escape of a changed record form: "Save Changes"; yes saves it and ends the form, no
// leaves it without saving or checking.
void ask_save_changes(kit::form* form, int table);

}  // namespace qv::ui
