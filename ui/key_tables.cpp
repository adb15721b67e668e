/*
 * Builds the form-level key tables of the editors and puts them in force. Each is a copy of the
 * table in force at that moment with a list of changes laid over it, so a table built inside an
 * editor starts from the editor's keys. form_keys_in_force then owns the table, and its scope sets
 * how long the keys hold.
 */
#include "ui/key_tables.h"

#include <initializer_list>

#include "screenkit/kit_calls.h"
#include "ui/key_handlers.h"
#include "ui/start_up.h"

namespace qv::ui {

namespace {

constexpr int room_for_more = 10;

// A copy of the form-level table in force with the changes given: a binding with a null
// function removes its key.
kit::event_table* form_keys_with(std::initializer_list<kit::event_binding> changes) {
  const kit::event_table* now = kit::evt_kit_table(kit::kit_table::form);
  // With 30 keys in force the table gets 40 places. The longest list of changes has 8 bindings,
  // and dup_key adds one to its 7.
  kit::event_table* t = screenkit::must_define_event_table(count_keys(now) + room_for_more, nullptr, __LINE__, start_module);
  copy_keys(now, t);
  // The changes follow the copy, so that they win over the bindings copied.
  for (const kit::event_binding& b : changes) kit::evt_key_bind(t, b.key, b.fn);
  return t;
}

}  // namespace

int count_keys(const kit::event_table* t) { return static_cast<int>(kit::evt_slots(t).size()); }

void copy_keys(const kit::event_table* from, kit::event_table* to) {
  for (const kit::event_binding& b : kit::evt_slots(from)) kit::evt_key_bind(to, b.key, b.fn);
}

kit::event_table* store_form_keys() {
  return form_keys_with({{kit::kc_pgup, prev_store}, {kit::kc_pgdn, next_store}, {kit::kc_f4, duplicate_key},
                         {kit::kc_f6, show_store_last_poll}, {kit::kc_f7, delete_store}, {kit::kc_f8, key_ignore},
                         {kit::kc_f9, reset_port_fields}, {kit::kc_up, region_up_key}});
}

kit::event_table* file_form_keys() {
  return form_keys_with({{kit::kc_pgup, prev_file_list}, {kit::kc_pgdn, next_file_list}, {kit::kc_f4, duplicate_key},
                         {kit::kc_f6, key_ignore}, {kit::kc_f7, delete_file_list}, {kit::kc_f8, key_ignore},
                         {kit::kc_up, region_up_key}});
}

kit::event_table* act_form_keys() {
  return form_keys_with({{kit::kc_pgup, prev_activity}, {kit::kc_pgdn, next_activity}, {kit::kc_f4, duplicate_key},
                         {kit::kc_f6, show_act_last_poll}, {kit::kc_f7, delete_activity}, {kit::kc_f8, key_ignore},
                         {kit::kc_up, region_up_key}});
}

// For dup_key the table copied is the editor's, so its paging, F4, F7, F9 and Up must be taken out
// here or they would still work in the inner form.
kit::event_table* plain_form_keys() {
  return form_keys_with({{kit::kc_pgup, nullptr}, {kit::kc_pgdn, nullptr}, {kit::kc_f4, nullptr},
                         {kit::kc_f6, key_ignore}, {kit::kc_f7, nullptr}, {kit::kc_f9, nullptr},
                         {kit::kc_up, nullptr}});
}

form_keys_in_force::form_keys_in_force(kit::event_table* table)
    : table_(table), previous_(kit::evt_set_kit_table(kit::kit_table::form, table)) {}

// The old table is put back before this one is freed, or the kit would be left with a freed table.
// Nested objects must end in reverse order, as local variables do.
form_keys_in_force::~form_keys_in_force() {
  kit::evt_set_kit_table(kit::kit_table::form, previous_);
  kit::evt_table_free(table_);
}

}  // namespace qv::ui
