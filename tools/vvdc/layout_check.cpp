/*
 * Checks that the items of each object lie inside the area they are drawn in. run works out the
 * object's content area and item measures each item by its kind, going down into region cells with
 * the region's row as their area. Both end in fits, which does the comparison and writes the
 * message. An object's messages all carry the line where the object starts.
 */
#include "tools/vvdc/layout_check.h"

#include <string>

namespace qv::vvdc {

using namespace qv::screenkit;

namespace {

// Columns a picture shows: every character but the backslashes that escape literals.
int shown_width(const std::string& picture) {
  // A backslash and the character after it take one column: the six characters of 99\-99 show as
  // five. A backslash at the very end has nothing to escape and counts as a column itself.
  int n = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    if (picture[i] == '\\' && i + 1 < picture.size()) ++i;
    ++n;
  }
  return n;
}

struct Area {
  int rows, cols;
};

class LayoutChecker {
 public:
  // Keeps references to both, so it must not outlive them; check_layout makes one for each object
  // and drops it at once.
  LayoutChecker(const SourceObject& o, Diagnostics& diags) : o_(o), diags_(diags) {}

  void run() {
    const ObjectFrame& f = o_.records.frame;
    const bool virt = (o_.records.head.options & obj_opt_virtual) != 0;
    // A border takes one row or column on each side, two in each direction.
    const int border = f.border != 0 ? 2 : 0;
    // Frame edges are inclusive, hence the + 1. A frame from row 2 to row 11 has ten rows, or
    // eight inside a border. A virtual object is measured by its virtual size, which takes no
    // border off.
    const Area content = virt ? Area{f.virtual_rows, f.virtual_cols}
                              : Area{f.bottom - f.top + 1 - border, f.right - f.left + 1 - border};
    for (const auto& it : o_.records.items) item(it, content, 0);
  }

 private:
  // Positions count from 0 and the area's size is exclusive: in 80 columns a width of 10 fits at
  // column 70 and not at 71.
  void fits(int top, int left, int rows, int cols, Area a, const std::string& what) {
    if (top < 0 || left < 0 || top + rows > a.rows || left + cols > a.cols)
      diags_.push_back({o_.line, "object \"" + o_.name + "\": " + what + " at row " + std::to_string(top) +
                                     ", column " + std::to_string(left) + " does not fit its " +
                                     std::to_string(a.rows) + " x " + std::to_string(a.cols) + " area"});
  }

  // left_base is the column that item positions are counted from: 0 for an object's own items, the
  // region's left column for its cells.
  void item(const ItemRecords& it, Area a, int left_base) {
    const ItemHead& h = it.head;
    const int left = h.left - left_base;
    switch (h.kind) {
      case item_text_kind:
        fits(h.top, left, 1, static_cast<int>(it.text.text.text().size()), a, "text \"" + it.text.text.text() + "\"");
        break;
      case item_field: {
        // A field without a name is called by its picture in the message.
        const std::string name = it.field.name.empty() ? it.picture.text.text() : it.field.name.text();
        fits(h.top, left, 1, shown_width(it.picture.text.text()), a, "field \"" + name + "\"");
        break;
      }
      case item_line:
        if (h.flags & item_flag_vertical)
          fits(h.top, left, h.bottom - h.top + 1, 1, a, "a line");
        else
          fits(h.top, left, 1, h.right - h.left + 1, a, "a line");
        break;
      case item_box:
        fits(h.top, left, h.bottom - h.top + 1, h.right - h.left + 1, a, "a box");
        break;
      case item_region: {
        // The border's box and the region's rows have positions of their own, so each is checked
        // by itself.
        if (h.border != 0) fits(h.top, left, h.bottom - h.top + 1, h.right - h.left + 1, a, "a region's box");
        const Region& r = it.region;
        fits(r.top, r.left, r.rows_shown, r.cols_shown, a, "region \"" + r.name.text() + "\"");
        // Cells keep columns of the object, so the region's left is taken off first. With the
        // region at column 10 and 20 columns wide, a cell at 25 of width 5 becomes 15 + 5 = 20 and
        // just fits. The area is one row high, so a cell's row must be 0.
        for (const auto& cell : it.nested) item(cell, Area{1, r.cols_shown}, r.left);
        break;
      }
      case item_textarea:
        fits(h.top, left, h.bottom - h.top + 1, h.right - h.left + 1, a, "a text area");
        break;
      default:
        break;
    }
  }

  const SourceObject& o_;
  Diagnostics& diags_;
};

}  // namespace

void check_layout(const LibrarySource& lib, Diagnostics& diags) {
  for (const auto& o : lib.objects) LayoutChecker(o, diags).run();
}

}  // namespace qv::vvdc
