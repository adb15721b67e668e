// The record-level actions behind the keys and field functions of the three record forms
// ("stores", "file_list", "act_list"): load the record whose id was entered, save, delete a
// record or a row, page through the records or the rows, duplicate a record under a new id,
// and check an activity's event row. The operator interface binds them (its key handlers and
// the functions the screen library names); they work on the editor's form buffer in the
// application state and on the table through the table operations, which show database
// failures themselves. Editors are numbered as their tables: 0 stores, 1 file lists,
// 2 activities.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/kit/kit_form.h"
#include "platform/kit/kit_types.h"

namespace qv::records {

// The paging that a save of a maintenance form asked for: -1 or +1, a step to make once the
// form has been accepted and saved; page_refreshed, the form already shows what the table
// holds (after a paging, delete or duplicate action), so its accept must not save again; 0
// nothing to do. Set by these actions and the key handlers, read by the form exits.
extern std::int16_t page_request;
inline constexpr std::int16_t page_refreshed = 999;

// 0, 1 or 2 when the form is that editor's loaded form, else -1.
int screen_of_field(const kit::form* form);

// 1 when the text of the form's first item (its id field) equals the id in the editor's
// buffer, else 0: the form shows the record on file (or the new id that was entered).
int is_current_id(kit::form* form, int editor);

// The field exit of the id fields: reads the record whose id was entered (a store id of one
// or two digits is filled to three) and shows it, unchanged, or clears the form with its
// defaults for a new id. An empty id keeps the cursor in the field unless the form is being
// left. 1.
int load_by_id(kit::form* form, int editor);

// F7: in a row region, deletes the current row after "Delete current line"; elsewhere deletes
// the record after "Delete record" and shows the record that takes its place. Nothing when
// the form does not show the record on file. 1, or 0 when the table operation failed.
int delete_current(kit::form* form, int editor);

// The accept of a record form: a changed form is saved into its table; after a new record
// the form is cleared for the next one. 1, or 0 when the save failed.
int save_screen(kit::form* form, int editor);

// PgUp (step < 0) and PgDn in a row region of the file-list and activity forms: to the top or
// bottom visible row, else a screen less one row on, never past the last used row. 1 when the
// cursor was in a row region and was moved, else 0.
int scroll_rows(kit::form* form, int step);

// PgUp and PgDn on a record form, and the paging that follows a save: moves in the region, or
// asks to save a changed form, or shows the previous or next record ("No more ... on file" at
// either end, which leaves the record on the form). 1, or 0 when stepping failed.
int page_records(kit::form* form, int editor, int step);

// F4 on an id field, once the new id was asked: saves the form's record under the new id
// (after "Record on file, Replace" when that id is on file) and shows the copy. 1, or
// kDbFailed when the save failed.
int duplicate_record(kit::form* form, std::string_view new_id, int editor);

// The row exit of "act_list_sr": an event row needs a store id and a send or receive list,
// each on file (only the cells entered since the row was shown are looked up); an empty row
// is deleted. Shows what is wrong and moves the cursor there. 1.
int check_event_row(kit::item* region, kit::event_code exit_event);

}  // namespace qv::records
