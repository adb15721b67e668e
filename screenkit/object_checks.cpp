/*
 * Walks an object's records in one pass and words the first fault as a message: the frame first,
 * then the inner windows among the extras, then the items in order, going down into regions. One
 * Checker carries the message through the walk. Its tests do nothing once a message is set, so a
 * later fault cannot replace the first.
 */
#include "screenkit/object_checks.h"

#include <variant>

namespace qv::screenkit {

namespace {

struct Checker {
  std::string fault;

  void attr(int value, const char* what) {
    if (fault.empty() && value >= static_cast<int>(attribute_table_size))
      fault = std::string(what) + " attribute " + std::to_string(value) + " is past the attribute table";
  }
  void rect(int top, int left, int rows, int cols, const char* what) {
    // A box may end exactly at the edge: top 20 with 5 rows gives 25 and passes, with 6 rows it
    // fails.
    if (fault.empty() && (top < 0 || left < 0 || rows < 1 || cols < 1 || top + rows > screen_rows ||
                          left + cols > screen_cols))
      fault = std::string(what) + " lies off the screen";
  }
  void item(const ItemRecords& it) {
    const ItemHead& h = it.head;
    attr(h.attr, "item");
    if (fault.empty() && (h.top < 0 || h.left < 0 || h.bottom < 0 || h.right < 0))
      fault = "an item has a negative position";
    if (has_field_record(h.kind)) {
      attr(it.field.attr1, "field");
      attr(it.field.attr2, "field");
      attr(it.field.attr3, "field");
      for (const auto& sub : it.subs)
        if (auto* l = std::get_if<ChoiceList>(&sub)) {
          attr(l->attr, "choice list");
          attr(l->border_attr, "choice list border");
          attr(l->title_attr, "choice list title");
          // -1 centres the list, as it does a window.
          const int top = l->row < 0 ? (screen_rows - l->rows) / 2 : l->row;
          // A list 20 columns wide with col -1 is tested at (80 - 20) / 2 = 30.
          const int left = l->col < 0 ? (screen_cols - l->cols) / 2 : l->col;
          rect(top, left, l->rows, l->cols, "a choice list");
        }
    }
    if (h.kind == item_region) {
      attr(it.region.attr, "region");
      if (fault.empty() && (it.region.row_count < 0 || it.region.extra < 0))
        fault = "a region has a negative row count or row size";
      for (const auto& child : it.nested) item(child);
    }
  }
};

}  // namespace

std::string check_object(const ObjectRecords& o) {
  Checker c;
  const ObjectFrame& f = o.frame;
  c.attr(f.attr, "frame");
  c.attr(f.border_attr, "frame border");
  c.attr(f.title_attr, "frame title");
  // Bottom and right belong to the frame, hence the + 1: top 2 and bottom 10 make 9 rows.
  c.rect(f.top, f.left, f.bottom - f.top + 1, f.right - f.left + 1, "the object's frame");
  for (const auto& x : o.extras)
    if (auto* w = std::get_if<InnerWindow>(&x)) {
      c.attr(w->attr, "inner window");
      c.attr(w->border_attr, "inner window border");
      c.attr(w->title_attr, "inner window title");
      // A negative row counts up from the bottom: -3 becomes 25 - 3 = 22, which leaves 3 rows at
      // most. A negative column has no such meaning and fails.
      c.rect(w->row < 0 ? screen_rows + w->row : w->row, w->col, w->rows, w->cols, "the inner window");
    }
  for (const auto& it : o.items) c.item(it);
  return c.fault;
}

}  // namespace qv::screenkit
