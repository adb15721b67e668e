/*
 * Carries out what the operator asks of a record form: look up, save, delete, page and duplicate.
 * Data passes from the table's record area through the editor's buffer to the form, and back
 * through the buffer on a save. An action that leaves the form already up to date sets
 * page_request before it raises the accept event. The table's new_record decides whether a save
 * starts from an empty record.
 */
#include "records/record_forms.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "records/app_state.h"
#include "records/message_boxes.h"
#include "records/message_table.h"
#include "records/record_copies.h"
#include "records/table_operations.h"

namespace qv::records {

std::int16_t page_request = 0;

namespace {

db_file& table_of(int editor) { return db_files[static_cast<std::size_t>(editor)]; }

std::string id_text(kit::form* form) { return kit::field_get_text(kit::form_item_by_index(form, 0)); }

bool changed(const kit::form* form) { return (kit::form_kit_flags(form) & kit::kf_changed) != 0; }

void mark_unchanged(kit::form* form) { kit::form_set_kit_flags(form, kit::kf_changed, false); }

// The region the cursor is in, or null.
kit::item* current_region(kit::form* form) {
  kit::item* it = kit::form_current_field(form);
  return it && kit::item_kind_of(it) == kit::item_kind::region ? it : nullptr;
}

// The form shows what the table's record now holds, and is accepted so that its exit does
// not save it again.
void show_refreshed(kit::form* form, int editor) {
  record_to_screen(editor);
  kit::form_show_data(form);
  page_request = page_refreshed;
  kit::form_set_event(form, kit::ev_accept);
}

}  // namespace

int screen_of_field(const kit::form* form) {
  // A null form is refused here, so that it cannot match an editor whose form pointer is null as
  // well.
  if (!form || !have_app_state()) return -1;
  for (int e = 0; e < 3; ++e)
    if (editor_form(e) == form) return e;
  return -1;
}

int is_current_id(kit::form* form, int editor) { return cmp_current_id(id_text(form), editor) == 0 ? 1 : 0; }

int load_by_id(kit::form* form, int editor) {
  std::string id = id_text(form);
  if (id.empty()) {
    db_set_key(editor, "");
    mark_unchanged(form);
    if (kit::form_last_event(form) != kit::ev_escape) kit::form_set_event(form, kit::ev_keep);
    return 1;
  }
  // Only store ids are padded: 7 looks up store 007, while file list 7 is looked up as 7.
  if (editor == QVSTORES) id = normalize_id(id);
  if (db_find(id, editor) == 0) {
    table_of(editor).new_record = 0;
    record_to_screen(editor);
    // The form now shows the record as it is on file: typing its id changed nothing to save.
    mark_unchanged(form);
  } else {
    // Nonzero marks a record not yet on file. Clearing zeroes the id as well, so the typed id is
    // put back afterwards, at most five characters to leave room for the NUL in the six-byte
    // field.
    table_of(editor).new_record = 2;
    clear_screen_copy(editor);
    put_text(editor_buffer(editor), 0, 6, std::string_view(id).substr(0, 5));
  }
  kit::form_show_data(form);
  return 1;
}

int delete_current(kit::form* form, int editor) {
  if (cmp_current_id(id_text(form), editor) != 0) return 1;
  if (kit::item* region = current_region(form)) {
    if (ask_default_no(message_table[msg_delete_line])) {
      int row = 0, col = 0;
      kit::region_position(region, row, col);
      kit::region_put_text(region, row, 0, "");
      kit::region_goto(region, row, 0);
      kit::region_delete_row(region, row);
    }
    return 1;
  }
  if (!ask_default_no(message_table[msg_delete_record])) return 1;
  if (db_delete(editor) == kDbFailed) return 0;
  page_request = page_refreshed;
  // new_record tells what the delete left: nonzero means no record to show, so the form gets its
  // defaults and the key is emptied; zero means the record area holds the one to show.
  if (table_of(editor).new_record) {
    clear_screen_copy(editor);
    db_set_key(editor, "");
  } else {
    record_to_screen(editor);
  }
  kit::form_show_data(form);
  kit::form_set_event(form, kit::ev_accept);
  return 1;
}

int save_screen(kit::form* form, int editor) {
  // Read before db_save, so the clearing below goes by the state the form came in with, whatever
  // the save does to new_record.
  const bool was_new = table_of(editor).new_record != 0;
  if (changed(form)) {
    // A new record starts empty: the record area still holds the record shown before, whose
    // fields without a place on the form would otherwise be saved with the new one.
    if (was_new) {
      const byte_span rec = table_record(editor);
      std::memset(rec.data(), 0, rec.size());
    }
    screen_to_record(editor);
    // A failed save leaves the changed mark set, so the same entries can be saved again.
    if (db_save(editor) == kDbFailed) return 0;
    mark_unchanged(form);
  }
  if (was_new) {
    clear_screen_copy(editor);
    kit::form_show_data(form);
    kit::form_set_event(form, kit::ev_accept);
  }
  return 1;
}

int scroll_rows(kit::form* form, int step) {
  const int editor = screen_of_field(form);
  kit::item* region = current_region(form);
  if ((editor != QVFLISTS && editor != QVACTIVS) || !region) return 0;
  int current = 0, col = 0;
  kit::region_position(region, current, col);
  const int top = kit::region_top_row(region), shown = kit::region_rows_shown(region);
  // With top 10 and 8 rows shown, bottom is 17. PgDn goes from 12 to 17 and from 17 to 24, or to
  // the last row if that comes first; PgUp goes from 17 to 10 and from 10 to 3.
  const int bottom = top + shown - 1, last = kit::region_row_count(region) - 1;
  int target = 0;
  if (step < 0 && current > top) {
    target = top;
  } else if (step > 0 && current < bottom) {
    target = bottom;
  } else {
    target = std::clamp(current + (step < 0 ? -(shown - 1) : shown - 1), 0, last);
  }
  while (target > 0 && kit::region_get_text(region, target, 0).empty()) --target;
  kit::region_goto(region, target, 0);
  return 1;
}

int page_records(kit::form* form, int editor, int step) {
  if (cmp_current_id(id_text(form), editor) != 0) {
    // The form shows no record on file: the nearest end of the table instead.
    if ((step < 0 ? db_last(editor) : db_first(editor)) != 0) return 1;
    show_refreshed(form, editor);
    return 1;
  }
  // In a row region scroll_rows returns 1 even when the cursor is already on the last used row, so
  // file lists and activities are paged by record only from outside their rows.
  if (scroll_rows(form, step)) return 1;
  if (changed(form) && ask_default_yes(message_table[msg_save_changes])) {
    // No step is made yet: the accept has to save the form first, and the step waits in
    // page_request.
    page_request = static_cast<std::int16_t>(step);
    kit::form_set_event(form, kit::ev_accept);
    return 1;
  }
  // Reached with no changes or after a no: save_screen writes only a form marked changed, so
  // refused entries are not saved later.
  mark_unchanged(form);
  kit::form_set_kit_flags(form, kit::kf_unchecked, true);
  if (kit::item* current = kit::form_current_field(form)) kit::item_set_kit_flags(current, kit::kf_unchecked, true);
  const int moved = db_step(editor, step);
  if (moved == kDbFailed) return 0;
  if (moved > 0) {
    show_refreshed(form, editor);
    return 1;
  }
  no_more_records(editor);
  // The record stays on the form as it is: its accept must neither save nor clear it.
  page_request = page_refreshed;
  kit::form_set_event(form, kit::ev_accept);
  return 1;
}

int duplicate_record(kit::form* form, std::string_view new_id, int editor) {
  db_file& t = table_of(editor);
  if (t.new_record) return 1;
  // Kept because the search for new_id can move the table to another record; after a no, this key
  // leads back.
  const std::string remembered = get_text({t.key_buffer, t.key_buffer_size}, 0, t.key_buffer_size);
  if (db_find(new_id, editor) != 0) {
    t.new_record = 1;
  } else if (!ask_default_no(message_table[msg_record_on_file])) {
    db_find(remembered, editor);
    return 1;
  }
  // screen_to_record also copies the id still on the form, so the new key is set after it: a form
  // showing 007 can then be saved as 012.
  screen_to_record(editor);
  db_set_key(editor, new_id);
  if (db_save(editor) == kDbFailed) return kDbFailed;
  show_refreshed(form, editor);
  return 1;
}

int check_event_row(kit::item* region, kit::event_code exit_event) {
  int row = 0, col = 0;
  kit::region_position(region, row, col);
  const std::string store = normalize_id(kit::region_get_text(region, row, 0));
  const std::string send = kit::region_get_text(region, row, 1), recv = kit::region_get_text(region, row, 2);
  const bool any_list = !send.empty() || !recv.empty();
  if (!store.empty() && any_list) {
    struct cell {
      int col;
      const std::string& id;
      int table;
      MessageId what;
    };
    // The cells are tried from left to right, and the first one not on file ends the check with a
    // text such as "Send list # 12 not on file".
    const cell cells[] = {{0, store, QVSTORES, msg_store}, {1, send, QVFLISTS, msg_send_list},
                          {2, recv, QVFLISTS, msg_receive_list}};
    for (const cell& c : cells) {
      const bool entered = (kit::item_kit_flags(kit::region_item_at(region, c.col)) & kit::kf_entered) != 0;
      if (c.id.empty() || !entered || db_find(c.id, c.table) == 0) continue;
      kit::region_goto(region, row, c.col);
      show_message(std::string(message_table[c.what]) + " # " + c.id + " " + message_table[msg_not_on_file]);
      return 1;
    }
    return 1;
  }
  if (!store.empty()) {
    show_message(message_table[msg_event_needs_list]);
    return 1;
  }
  if (!any_list) {
    kit::region_delete_row(region, row);
    // The cursor moves up only if the row above is in view: with top row 3, deleting row 5 leads
    // to 4, but deleting row 3 stays at 3.
    const int to = row != 0 && kit::region_top_row(region) < row ? row - 1 : row;
    if (exit_event != kit::ev_accept && exit_event != kit::ev_escape) kit::region_goto(region, to, 0);
    return 1;
  }
  show_message(message_table[msg_event_needs_store]);
  if (have_app_state() && app().act_list_form) kit::form_set_event(app().act_list_form, kit::ev_keep);
  kit::region_goto(region, row, 0);
  return 1;
}

}  // namespace qv::records
