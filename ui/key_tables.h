// The editors' key tables. Each editor, and the settings and duplicate forms, run with a
// form-level key table of their own: a copy of the one in force with room for 10 more
// bindings, with the editor's keys bound and others removed, in force for the time of the form.
//
//   key     "stores"              "file_list"        "act_list"           "set_up", "dup_key"
//   PgUp    prev_store            prev_file_list     prev_activity        removed
//   PgDn    next_store            next_file_list     next_activity        removed
//   F4      duplicate_key         duplicate_key      duplicate_key        removed
//   F6      show_store_last_poll  key_ignore         show_act_last_poll   key_ignore
//   F7      delete_store          delete_file_list   delete_activity      removed
//   F8      key_ignore            key_ignore         key_ignore           as it was
//   F9      reset_port_fields     as it was          as it was            removed
//   Up      region_up_key         region_up_key      region_up_key        removed
// ("dup_key" also binds F10 to key_ignore, so that only Enter takes the new id.)
#pragma once

#include "platform/kit/kit_events.h"

namespace qv::ui {

// The used slots of a table, and each of them bound into another table.
int count_keys(const kit::event_table* t);
void copy_keys(const kit::event_table* from, kit::event_table* to);

// Tables built from the form-level table in force (a failing kit call ends the program).
kit::event_table* store_form_keys();
kit::event_table* file_form_keys();
kit::event_table* act_form_keys();
kit::event_table* plain_form_keys();

// Puts a table in force as the form-level table for its life; then the table it replaced is
// back and this one is freed.
class form_keys_in_force {
 public:
  explicit form_keys_in_force(kit::event_table* table);
  ~form_keys_in_force();
  form_keys_in_force(const form_keys_in_force&) = delete;
  form_keys_in_force& operator=(const form_keys_in_force&) = delete;
  kit::event_table* table() const { return table_; }

 private:
  kit::event_table* table_;
  kit::event_table* previous_;
};

}  // namespace qv::ui
