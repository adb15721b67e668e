// Scrolling regions: cells, the cursor, and inserting and deleting rows.
#include <algorithm>
#include <cstring>

#include "platform/kit/field_value.h"
#include "platform/kit/kit_state.h"

namespace qv::kit {

namespace {

// The common entry check of the public functions: null unless the item is a live region with an
// owner. It also has the form's buffers allocated on first use, so the callers can go straight to
// the stored values.
item* live_region(const item* rg) {
  if (!live(rg, obj::item)) return nullptr;
  if (rg->kind != item_kind::region || !rg->owner) {
    fail(ke_argument);
    return nullptr;
  }
  if (!rg->owner->laid_out) form_alloc_buffers(rg->owner);
  return const_cast<item*>(rg);
}

item* cell(const item& rg, int col) {
  if (col < 0 || col >= static_cast<int>(rg.cells.size())) return nullptr;
  return rg.cells[static_cast<std::size_t>(col)].get();
}

bool region_is_current(const item& rg) {
  return rg.owner->running && current_item(*rg.owner) == &rg;
}

// The bytes of all rows of the region, in the record or in the form's private store. The span is
// empty when the region does not fit its store, which shift_rows turns into an error.
std::span<std::uint8_t> rows_of(item& rg) {
  form& f = *rg.owner;
  std::span<std::uint8_t> store = rg.in_record ? f.record() : std::span<std::uint8_t>(f.private_store);
  if (rg.offset + rg.size > store.size()) return {};
  return store.subspan(rg.offset, rg.size);
}

// The cell being edited shows its stored value again after the rows moved under it.
void reload_edit(item& rg) {
  form& f = *rg.owner;
  if (f.edit.field && f.edit.field->region == &rg) {
    // The edit text keeps its length: with 8 columns, a stored "AB" comes back with 6 blanks after
    // it, and a longer value is cut.
    int n = static_cast<int>(f.edit.value.size());
    std::string v = stored_value(*f.edit.field, rg.cur_row);
    v.resize(static_cast<std::size_t>(n), ' ');
    f.edit.value = v;
  }
}

}  // namespace

std::string region_get_text(const item* r, int row, int col) {
  item* rg = live_region(r);
  if (!rg) return {};
  item* c = cell(*rg, col);
  if (!c || row < 0 || row >= rg->row_count) return {};
  form& f = *rg->owner;
  std::string v;
  // The cell being edited answers with what has been typed so far, which may not be stored yet.
  if (f.edit.field == c && rg->cur_row == row) v = f.edit.value;
  else v = stored_value(*c, row);
  return rtrim(v);
}

int region_put_text(item* r, int row, int col, std::string_view text) {
  item* rg = live_region(r);
  if (!rg) return 0;
  item* c = cell(*rg, col);
  if (!c || row < 0 || row >= rg->row_count) return fail(ke_argument);
  bool changed = false;
  if (!store_value(*c, row, text, changed)) return fail(ke_argument);
  rg->owner->kit_flags |= kf_changed;
  // Without this the open edit would go on showing the old text over the new stored value.
  if (rg->owner->edit.field == c && rg->cur_row == row) reload_edit(*rg);
  redraw(*rg->owner);
  return 1;
}

item* region_item_at(const item* r, int col) {
  item* rg = live_region(r);
  return rg ? cell(*rg, col) : nullptr;
}

int region_position(const item* r, int& row, int& col) {
  item* rg = live_region(r);
  if (!rg) return 0;
  row = rg->cur_row;
  col = rg->cur_col;
  return 1;
}

int region_top_row(const item* r) { return live_region(r) ? r->top_row : 0; }
int region_row_count(const item* r) { return live_region(r) ? r->row_count : 0; }
int region_rows_shown(const item* r) { return live_region(r) ? r->rows_shown : 0; }
int region_column_count(const item* r) { return live_region(r) ? static_cast<int>(r->cells.size()) : 0; }

int region_goto(item* r, int row, int col) {
  item* rg = live_region(r);
  if (!rg) return 0;
  int cols = static_cast<int>(rg->cells.size());
  if (row == ev_first) row = 0;
  // In a region without rows this gives -1, which the range test below refuses.
  if (row == ev_last) row = rg->row_count - 1;
  if (col == ev_first) col = 0;
  if (col == ev_last) col = cols - 1;
  if (row < 0 || row >= rg->row_count || col < 0 || (cols > 0 && col >= cols)) return fail(ke_argument);
  form& f = *rg->owner;
  if (region_is_current(*rg)) {
    int index = 0;
    for (std::size_t i = 0; i < f.visit.size(); ++i)
      if (f.visit[i] == rg) index = static_cast<int>(i);
    // While the form is running on this region, the cursor is not moved here. The target is left
    // in the form as a redirect, with the region's index in the visit order, and cur_row and
    // cur_col keep their values on return.
    f.redirect = position{index, row, col};
    f.redirect_event = 0;
    return 1;
  }
  rg->cur_row = row;
  rg->cur_col = col;
  // Scrolls just far enough to show the row. With 5 rows shown from row 0, going to row 7 makes
  // row 3 the top; going from there to row 2 makes row 2 the top.
  if (rg->cur_row < rg->top_row) rg->top_row = rg->cur_row;
  if (rg->cur_row >= rg->top_row + rg->rows_shown) rg->top_row = rg->cur_row - rg->rows_shown + 1;
  redraw(*rg->owner);
  return 1;
}

namespace {
// Inserting opens an empty row at `row`, the rows from there moving down and the last one
// lost; deleting closes it, the rows below moving up and the last one left empty.
int shift_rows(item* r, int row, bool insert) {
  item* rg = live_region(r);
  if (!rg) return 0;
  if (row < 0 || row >= rg->row_count) return fail(ke_argument);
  std::span<std::uint8_t> rows = rows_of(*rg);
  if (rows.empty()) return fail(ke_argument);
  std::size_t size = rg->row_size, at = static_cast<std::size_t>(row) * size;
  std::uint8_t* here = rows.data() + at;
  // The bytes below the given row. For 5 rows of 10 bytes and row 1, at is 10 and moved is 30:
  // inserting shifts bytes 10 to 39 up to 20 and clears 10 to 19, deleting shifts 20 to 49 down to
  // 10 and clears 40 to 49. For the last row moved is 0 and that row is just cleared.
  std::size_t moved = rows.size() - at - size;
  if (insert) {
    // Source and target overlap, which memmove allows and memcpy does not.
    std::memmove(here + size, here, moved);
    std::memset(here, 0, size);
  } else {
    std::memmove(here, here + size, moved);
    std::memset(rows.data() + rows.size() - size, 0, size);
  }
  rg->owner->kit_flags |= kf_changed;
  // The cursor stays on its row number, which now holds other data, so the edit text must be
  // fetched again.
  reload_edit(*rg);
  redraw(*rg->owner);
  return 1;
}
}  // namespace

int region_insert_row(item* r, int row) { return shift_rows(r, row, true); }
int region_delete_row(item* r, int row) { return shift_rows(r, row, false); }

}  // namespace qv::kit
