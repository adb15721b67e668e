/*
 * Resolves the names stored in forms, windows and regions to function pointers and puts those into
 * the kit's slots. Each binder walks its object's slots, looks up the stored name and sets the
 * result; forms and regions then pass their items to bind_item. That function calls back into
 * lib_bind_region for a region, so the cells inside it are reached as well.
 */
#include "screenkit/function_table.h"

#include <string>

namespace qv::screenkit {

namespace {

// An empty or unknown name gives null, and the binders store that too, so binding again with
// another table clears the slots it has no function for.
kit::kit_function lookup(std::string_view name, const function_entry* table) {
  const int i = lib_lookup_function(name, table);
  return i >= 0 ? table[i].fn : nullptr;
}

void bind_item(const function_entry* table, kit::item* it) {
  switch (kit::item_kind_of(it)) {
    case kit::item_kind::region:
      lib_bind_region(table, it);
      break;
    case kit::item_kind::field:
    case kit::item_kind::textarea:
      for (int slot = 0; slot < 3; ++slot)
        kit::item_set_function(it, slot, lookup(kit::item_function_name(it, slot), table));
      break;
    case kit::item_kind::menu_item:
    case kit::item_kind::action: {
      for (int slot = 0; slot < 2; ++slot)
        kit::item_set_function(it, slot, lookup(kit::item_function_name(it, slot), table));
      const std::string_view action = kit::item_action(it);
      // A kit action skips the lookup and leaves the slot as it is, since a name missing from the
      // table would write null there.
      if (!is_kit_action(action)) kit::item_set_function(it, kit::item_slot_action, lookup(action, table));
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool is_kit_action(std::string_view action) {
  return action == "FORMCALL" || action == "MENUCALL" || action == "CHECKMARK";
}

int lib_lookup_function(std::string_view name, const function_entry* table) {
  if (name.empty()) return lookup_no_name;
  if (!table) return lookup_not_found;
  // The first match wins when a name occurs twice, and the closing null name is what stops the
  // scan.
  for (int i = 0; table[i].name != nullptr; ++i)
    if (name == table[i].name) return i;
  return lookup_not_found;
}

void lib_bind_functions(const function_entry* table, kit::form* f) {
  for (int slot = 0; slot < 6; ++slot)
    kit::form_set_function(f, slot, lookup(kit::form_function_name(f, slot), table));
  const int n = kit::form_item_count(f);
  for (int i = 0; i < n; ++i) bind_item(table, kit::form_item_by_index(f, i));
}

void lib_bind_window(const function_entry* table, kit::window* w) {
  for (int slot = 0; slot < 2; ++slot) kit::win_set_function(w, slot, lookup(kit::win_function_name(w, slot), table));
}

void lib_bind_region(const function_entry* table, kit::item* region) {
  for (int slot = 0; slot < 5; ++slot)
    kit::item_set_function(region, slot, lookup(kit::item_function_name(region, slot), table));
  const int cols = kit::region_column_count(region);
  for (int c = 0; c < cols; ++c) bind_item(table, kit::region_item_at(region, c));
}

}  // namespace qv::screenkit
