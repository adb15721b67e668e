// Event tables: key bindings, each a key code (or an event code) and the function it calls,
// with a parent table consulted for keys the table does not bind.
//
// The kit keeps six tables in force: the form-level table (every data form), the field and
// region-field tables (keys within a field and within a region's cell), the menu table, the
// list table (choice lists) and the help table. Each starts as the kit's default table; a
// program may bind into them or put a table of its own in force.
#pragma once

#include <span>

#include "platform/kit/kit_types.h"

namespace qv::kit {

struct event_binding {
  key_code key = 0;
  kit_function fn = nullptr;
};

// A table of `slots` bindings over `parent` (null: none). Null with kit_error 1 when memory
// is used up.
event_table* evt_table_define(int slots, event_table* parent);
// Frees a table; refused (0) while it is in force. Tables over it lose their parent.
int evt_table_free(event_table* t);
// Binds a key; a null function removes the key. 0 when the table is full.
int evt_key_bind(event_table* t, key_code key, kit_function fn);
// The function bound to a key in the table or, failing that, its parents; null when none.
kit_function evt_key_find(const event_table* t, key_code key);
// The table's bindings in slot order (used slots only), and its capacity.
std::span<const event_binding> evt_slots(const event_table* t);
int evt_slot_capacity(const event_table* t);
event_table* evt_parent(const event_table* t);

enum class kit_table : std::uint8_t { form, field, region_field, menu, list, help };
event_table* evt_kit_table(kit_table which);
// Puts a table in force and returns the one it replaces; null puts the kit's default back.
event_table* evt_set_kit_table(kit_table which, event_table* t);

// The kit's own handlers, bound in its default tables and free to bind elsewhere.
int key_field_home(kit_call& c);    // cursor to the field's first position
int key_field_end(kit_call& c);     // after the last non-blank character
int key_prev_item(kit_call& c);     // previous item (ev_previous)
int key_next_item(kit_call& c);     // next item (ev_next)
int key_row_up(kit_call& c);        // one row up in a region, a move its moments see as ev_previous
int key_first_item(kit_call& c);    // ev_first
int key_last_item(kit_call& c);     // ev_last
int key_accept(kit_call& c);        // ev_accept
int key_escape(kit_call& c);        // ev_escape
int key_help(kit_call& c);          // opens the help window for the current item
int key_help_other(kit_call& c);    // the same in the help window's other place
int key_help_toggle(kit_call& c);   // in the help window: move it to its other place
int key_list_down(kit_call& c);     // next row of a choice list or the help text
int key_list_up(kit_call& c);
int key_list_page_down(kit_call& c);
int key_list_page_up(kit_call& c);
int key_list_home(kit_call& c);
int key_list_end(kit_call& c);
int key_list_choose(kit_call& c);   // ends the list with ev_accept
int key_list_escape(kit_call& c);   // ends the list with ev_escape
int key_region_insert(kit_call& c);  // inserts an empty row at the cursor's row
int key_region_delete(kit_call& c);  // deletes the cursor's row

}  // namespace qv::kit
