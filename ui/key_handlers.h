// The keys of the maintenance editors (bound by their key tables, key_tables.h): paging,
// delete, duplicate, the last-poll display, the store's line defaults and the row movement.
// Each is given the form and returns 1; a table operation that fails ends the form as Escape
// does. Beside them the question of the duplicate form.
#pragma once

#include "platform/kit/kit_types.h"

namespace qv::ui {

// PgUp and PgDn: the previous or next record, or a screen of rows in a region.
int prev_store(kit::kit_call& c);
int next_store(kit::kit_call& c);
int prev_file_list(kit::kit_call& c);
int next_file_list(kit::kit_call& c);
int prev_activity(kit::kit_call& c);
int next_activity(kit::kit_call& c);
// F7: the current row in a region, else the record (each after its question).
int delete_store(kit::kit_call& c);
int delete_file_list(kit::kit_call& c);
int delete_activity(kit::kit_call& c);
// F4: in a region, a copy of the current row below it (nothing on an empty row, or when the
// region's last row is used: a copy would push it out); on the id field of a saved, unchanged
// record, the record copied under the id asked on "dup_key".
int duplicate_key(kit::kit_call& c);
// F6: the store's latest poll ("lp_store"), or the activity's last run or, in its rows, the
// last call of the row's store ("last_poll_stat"), until a key is pressed.
int show_store_last_poll(kit::kit_call& c);
int show_act_last_poll(kit::kit_call& c);
// F9 on the stores form (off its id field): this PC's line settings into the store's fields.
int reset_port_fields(kit::kit_call& c);
// Up: a row up in a region, or from its first row to the previous item; outside a region the
// previous item, except from the first two items.
int region_up_key(kit::kit_call& c);
int key_ignore(kit::kit_call& c);

// Runs "dup_key" (its key table, F10 ignored, its key-help window) and returns its exit code.
kit::event_code ask_dup_key();

}  // namespace qv::ui
