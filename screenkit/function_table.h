// Binding the function names stored in library objects to the program's functions, through a
// table of name and function pairs that ends with a null name (the program's function_table).
#pragma once

#include <string_view>

#include "platform/kit/kit_form.h"
#include "platform/kit/kit_types.h"
#include "platform/kit/kit_window.h"

namespace qv::screenkit {

struct function_entry {
  const char* name;
  kit::kit_function fn;
};

// Whether a menu item's action is one the kit carries out itself (FORMCALL, MENUCALL,
// CHECKMARK) rather than the name of a program function.
bool is_kit_action(std::string_view action);

inline constexpr int lookup_no_name = -1;
inline constexpr int lookup_not_found = -2;

// The index of `name` in the table (exact compare, case counts), lookup_no_name for an empty
// name, lookup_not_found when the table does not hold it.
int lib_lookup_function(std::string_view name, const function_entry* table);

// Binds every stored name of a form or menu: its six slots, then its items in order (fields
// and text areas slots 0 to 2, menu and action items slots 0, 1 and the action, regions their
// five slots and their cells). A name the table lacks leaves its slot empty.
void lib_bind_functions(const function_entry* table, kit::form* f);
void lib_bind_region(const function_entry* table, kit::item* region);
// A window's two slots (names 4 and 5 of its object: window slots 1 and 0).
void lib_bind_window(const function_entry* table, kit::window* w);

}  // namespace qv::screenkit
