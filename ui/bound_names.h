// The program's functions that the screen library names, each with the slot it is bound in:
// the one list from which quorvane's function_table and the screen library compiler's check
// are both made. Header only, with no dependencies, so that the compiler can include it.
//
// QV_BOUND_FUNCTIONS(X) calls X(name, slot) once per function, in ASCII order of the names;
// the slot is one of form_exit, form_validator, field_entry, field_exit, field_validator,
// row_exit and menu_action.
#pragma once

#define QV_BOUND_FUNCTIONS(X)         \
  X(beg_store_fname, field_entry)     \
  X(end_act_form, form_exit)          \
  X(end_act_row, row_exit)            \
  X(end_act_st_id, field_exit)        \
  X(end_al_id, field_exit)            \
  X(end_file_form, form_exit)         \
  X(end_fl_id, field_exit)            \
  X(end_fl_req, field_exit)           \
  X(end_hubfname, field_exit)         \
  X(end_retries, field_exit)          \
  X(end_store_fname, field_exit)      \
  X(end_store_form, form_exit)        \
  X(end_store_id, field_exit)         \
  X(end_time_str, field_exit)         \
  X(exit_quorvane, menu_action)       \
  X(run_activity, menu_action)        \
  X(sh_act_help, field_entry)         \
  X(sh_al_sr_help, field_entry)       \
  X(sh_file_help, field_entry)        \
  X(sh_fl_sr_help, field_entry)       \
  X(sh_store_help, field_entry)       \
  X(show_id_help, field_entry)        \
  X(store_setup, menu_action)         \
  X(upd_act_list, menu_action)        \
  X(upd_file_list, menu_action)       \
  X(upd_store, menu_action)           \
  X(val_act_form, form_validator)     \
  X(val_act_id, field_validator)      \
  X(val_baud_rate, field_validator)   \
  X(val_data_bits, field_validator)   \
  X(val_device_id, field_validator)   \
  X(val_file_form, form_validator)    \
  X(val_file_list, field_validator)   \
  X(val_name_field, field_validator)  \
  X(val_parity, field_validator)      \
  X(val_pathname, field_validator)    \
  X(val_retries, field_validator)     \
  X(val_stop_bits, field_validator)   \
  X(val_store_fname, field_validator) \
  X(val_store_form, form_validator)   \
  X(val_store_id, field_validator)    \
  X(val_time_str, field_validator)    \
  X(val_timeout, field_validator)     \
  X(val_yes_no, field_validator)
