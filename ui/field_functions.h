// The functions that the fields and forms of the three record editors name: the id fields'
// exits, the file-list row functions (the "<same>" second name, the required flag, a row
// emptied), the activity's functions (store ids filled to three digits, "ASAP", the retries,
// the event-row check), the form exits, and the entries that show the key help of the field.
// Each is given the kit's context and returns 1.
//
// Columns of "file_list_sr": 0 the file at the hub, 1 at the store ("<same>" for the same
// name), 2 the required flag; of "act_list_sr": 0 the store id, 1 the send list, 2 the
// receive list.
#pragma once

#include <string_view>

#include "platform/kit/kit_types.h"

namespace qv::ui {

// Puts the text into the cell and, when the form had no unsaved changes before, leaves it so:
// a value the form shows for the operator's sake is no change. Returns whether it had some.
int put_cell_quiet(kit::form* form, kit::item* region, std::string_view text, int row, int col);

// The id fields' exits: the record of another id typed is read onto the form (a new id gets the
// form's defaults); the id the field held keeps the form as it is, changes included.
int end_store_id(kit::kit_call& c);
int end_fl_id(kit::kit_call& c);
int end_al_id(kit::kit_call& c);

int beg_store_fname(kit::kit_call& c);
int end_store_fname(kit::kit_call& c);
int end_hubfname(kit::kit_call& c);
int end_fl_req(kit::kit_call& c);

int end_act_st_id(kit::kit_call& c);
int end_time_str(kit::kit_call& c);
int end_retries(kit::kit_call& c);
int end_act_row(kit::kit_call& c);

int end_store_form(kit::kit_call& c);
int end_file_form(kit::kit_call& c);
int end_act_form(kit::kit_call& c);

// Key help of the field entered; show_id_help, the id fields' entry, also notes their id.
int show_id_help(kit::kit_call& c);
int sh_store_help(kit::kit_call& c);
int sh_file_help(kit::kit_call& c);
int sh_fl_sr_help(kit::kit_call& c);
int sh_act_help(kit::kit_call& c);
int sh_al_sr_help(kit::kit_call& c);

}  // namespace qv::ui
