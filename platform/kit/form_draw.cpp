// Drawing a form's items into its window.
#include <algorithm>

#include "platform/kit/field_value.h"
#include "platform/kit/kit_state.h"

namespace qv::kit {

namespace {

// An attribute of 0 stands for "none given" and yields the window's own, so an item can't ask for
// attribute 0 itself.
std::uint8_t eff(const window& w, std::uint8_t a) { return a ? a : w.attr; }
std::uint8_t highlight(const window& w, const item& it) {
  // An explicit a2 wins. Without one the normal colours are turned round by swapping the two
  // halves of the byte: 0x1F becomes 0xF1.
  if (it.a2) return it.a2;
  std::uint8_t a = eff(w, it.a1);
  return static_cast<std::uint8_t>(((a & 0x0F) << 4) | ((a >> 4) & 0x0F));
}

void put_text(cell_grid& g, int row, int col, std::string_view s, std::uint8_t attr) {
  for (std::size_t i = 0; i < s.size(); ++i) g.put(row, col + static_cast<int>(i), ts::Cell{static_cast<std::uint8_t>(s[i]), attr});
}

void draw_box(cell_grid& g, const item& it, std::uint8_t attr) {
  if (!it.has_border) return;
  // The border's characters come in a fixed order: top, bottom, left, right, then the corners
  // clockwise from the top left.
  const auto& b = it.border.ch;
  // r1 and c1 are the last row and column inside the box, so a box at row 2 with 3 rows ends at
  // row 4. The loops below stop short of the corners, which are put separately.
  int r0 = it.row, c0 = it.col, r1 = it.row + it.rows - 1, c1 = it.col + it.cols - 1;
  for (int c = c0 + 1; c < c1; ++c) {
    g.put(r0, c, {b[0], attr});
    g.put(r1, c, {b[1], attr});
  }
  for (int r = r0 + 1; r < r1; ++r) {
    g.put(r, c0, {b[2], attr});
    g.put(r, c1, {b[3], attr});
  }
  g.put(r0, c0, {b[4], attr});
  g.put(r0, c1, {b[5], attr});
  g.put(r1, c1, {b[6], attr});
  g.put(r1, c0, {b[7], attr});
}

void draw_line(cell_grid& g, const item& it, std::uint8_t attr) {
  // The low three bits of the code give the direction, 6 being vertical and other values
  // horizontal. Bit 8 asks for joining ends, so 14 is a vertical line with both ends joined.
  bool vertical = (it.line_code & 7) == 6;
  std::uint8_t body = vertical ? it.border.ch[2] : it.border.ch[0];
  int len = vertical ? it.rows : it.cols;
  for (int i = 0; i < len; ++i) g.put(it.row + (vertical ? i : 0), it.col + (vertical ? 0 : i), {body, attr});
  if (it.line_code & 8) {
    // 205 and 186 are the double line characters of code page 437. The end pieces must match the
    // body, so the line's own character picks the double or the single tees.
    bool dbl = body == 205 || body == 186;
    std::uint8_t a = vertical ? (dbl ? 203 : 194) : (dbl ? 204 : 195);
    std::uint8_t z = vertical ? (dbl ? 202 : 193) : (dbl ? 185 : 180);
    g.put(it.row, it.col, {a, attr});
    g.put(it.row + (vertical ? len - 1 : 0), it.col + (vertical ? 0 : len - 1), {z, attr});
  }
}

bool is_current(const form& f, const item& it) {
  // A menu marks its current item whether it runs or not; a data form shows the mark only while it
  // is being run.
  return (f.running || f.kind == form_kind::menu) && current_item(f) == &it;
}

void draw_field_at(form& f, item& fld, int row, int col, int record_row, bool current) {
  cell_grid& g = f.win->content();
  // While an entry is open the screen shows the typed text from f.edit, not the stored value. Rows
  // of a region share one cell item, so `current` is what keeps the typed text out of the other
  // rows.
  bool editing = current && f.edit.field == &fld;
  std::uint8_t attr = current ? highlight(*f.win, fld) : eff(*f.win, fld.a1);
  if (fld.type == ft_option) {
    std::string v = stored_value(fld, record_row);
    // An option counts as chosen when the first character of the stored value equals its c1. With
    // c1 at 0 it is drawn as not chosen, whatever is stored.
    bool chosen = !v.empty() && fld.c1 != 0 && static_cast<std::uint8_t>(v[0]) == fld.c1;
    picture_layout lay = layout_picture(fld.picture, 1);
    std::string shown = lay.shown;
    // The mark goes to the picture's first input position, leaving the literal characters around
    // it alone; a picture without inputs shows no mark.
    if (!lay.inputs.empty()) shown[static_cast<std::size_t>(lay.inputs[0])] = static_cast<char>(chosen ? (fld.c2 ? fld.c2 : 254) : ' ');
    put_text(g, row, col, shown.substr(0, static_cast<std::size_t>(fld.width)), attr);
    return;
  }
  picture_layout lay = field_layout(fld);
  char fill = static_cast<char>(fld.c1 ? fld.c1 : ' ');
  // During an entry c2, when given, replaces the usual fill character, so the open field can look
  // different from the rest.
  if (editing && fld.c2) fill = static_cast<char>(fld.c2);
  std::string value = editing ? f.edit.value : stored_value(fld, record_row);
  std::string shown = merge_picture(lay, value, fill);
  // Text longer than the field is cut to its width, except for a field with an extension, which is
  // drawn in full.
  if (static_cast<int>(shown.size()) > fld.width && !fld.extension) shown.resize(static_cast<std::size_t>(fld.width));
  put_text(g, row, col, shown, attr);
}

void draw_region(form& f, item& rg) {
  cell_grid& g = f.win->content();
  bool current = is_current(f, rg);
  std::uint8_t base = eff(*f.win, rg.attr);
  if (rg.has_border) {
    // A temporary item serves as the frame, one cell outside the region on each side: a region at
    // row 5 showing 4 rows is framed from row 4 to row 9.
    item frame = item();
    frame.row = rg.row - 1;
    frame.col = rg.col - 1;
    frame.rows = rg.rows_shown + 2;
    frame.cols = rg.cols_shown + 2;
    frame.has_border = true;
    frame.border = rg.border;
    draw_box(g, frame, base);
  }
  for (int i = 0; i < rg.rows_shown; ++i) {
    // Each row is blanked first, also past the end of the data, so that a row that has gone leaves
    // no old text behind.
    for (int c = 0; c < rg.cols_shown; ++c) g.put(rg.row + i, rg.col + c, {' ', base});
    // i counts rows on the screen and r rows of the data: with top_row at 10, the third screen row
    // shows data row 12.
    int r = rg.top_row + i;
    if (r >= rg.row_count) continue;
    for (std::size_t k = 0; k < rg.cells.size(); ++k) {
      item& cell = *rg.cells[k];
      // A cell that starts beyond the visible columns is skipped; one that starts inside them is
      // drawn without being cut to the region here.
      if (cell.col >= rg.cols_shown) continue;
      bool cur = current && r == rg.cur_row && static_cast<int>(k) == rg.cur_col;
      draw_field_at(f, cell, rg.row + i, rg.col + cell.col, r, cur);
    }
  }
}

void draw_textarea(form& f, item& ta) {
  cell_grid& g = f.win->content();
  bool current = is_current(f, ta);
  std::uint8_t attr = current ? highlight(*f.win, ta) : eff(*f.win, ta.a1);
  for (int i = 0; i < ta.rows; ++i) {
    std::string text;
    std::span<std::uint8_t> l = textarea_line(ta, ta.ta_top + i);
    // The copy starts at the horizontal scroll position and ends at a zero byte or before the last
    // byte of the line. An empty line gives no text at all.
    for (std::size_t c = static_cast<std::size_t>(ta.ta_left); c + 1 < l.size() && l[c] != 0; ++c)
      text.push_back(static_cast<char>(l[c]));
    // Padding to the full width overwrites what a longer line left there, and cuts text that runs
    // past the right edge.
    text.resize(static_cast<std::size_t>(ta.cols), ' ');
    put_text(g, ta.row + i, ta.col, text, attr);
  }
}

}  // namespace

void draw_window_item(window& w, item& it) {
  cell_grid& g = w.content();
  std::uint8_t attr = eff(w, it.attr);
  switch (it.kind) {
    case item_kind::text: put_text(g, it.row, it.col, it.text, attr); break;
    case item_kind::line: draw_line(g, it, attr); break;
    case item_kind::box: draw_box(g, it, attr); break;
    default: break;
  }
}

void draw_item(form& f, item& it) {
  window& w = *f.win;
  cell_grid& g = w.content();
  switch (it.kind) {
    case item_kind::text:
    case item_kind::line:
    case item_kind::box: draw_window_item(w, it); break;
    case item_kind::field: {
      bool cur = is_current(f, it);
      draw_field_at(f, it, it.row, it.col, 0, cur);
      // The label is redrawn together with its field, since its colour follows the cursor: a3, if
      // set, while the field is current, else the label's own attribute.
      if (it.label && alive(it.label, obj::item)) {
        item& l = *it.label;
        std::uint8_t a = cur && it.a3 ? it.a3 : eff(w, l.attr);
        if (l.kind == item_kind::text) put_text(g, l.row, l.col, l.text, a);
        else if (l.kind == item_kind::box) draw_box(g, l, a);
      }
      break;
    }
    case item_kind::action:
    case item_kind::menu_item: {
      bool cur = is_current(f, it);
      put_text(g, it.row, it.col, it.text, cur ? highlight(w, it) : eff(w, it.a1));
      if (it.kind == item_kind::menu_item && it.checked) {
        // The check mark takes the column left of the item, or covers the item's first character
        // when there is no column to the left.
        std::uint8_t ch = f.check_char ? f.check_char : 251;
        g.put(it.row, it.col > 0 ? it.col - 1 : it.col, {ch, eff(w, it.a1)});
      } else if (it.kind == item_kind::menu_item && it.col > 0 && !it.action.empty() && it.action == "CHECKMARK") {
        // A "CHECKMARK" item that is not checked gets a blank there, which wipes the mark of an
        // earlier state.
        g.put(it.row, it.col - 1, {' ', eff(w, it.a1)});
      }
      break;
    }
    case item_kind::region: draw_region(f, it); break;
    case item_kind::textarea: draw_textarea(f, it); break;
  }
}

void draw_form(form& f) {
  window& w = *f.win;
  cell_grid& g = w.content();
  // The grid is cleared and the items are drawn in list order, so where two overlap the later one
  // stays visible.
  std::fill(g.cells.begin(), g.cells.end(), ts::Cell{' ', w.attr});
  for (auto& it : f.items) draw_item(f, *it);
  // The inner window holds the current field's note.
  if (f.inner_placed) {
    cell_grid& n = f.inner->content();
    std::fill(n.cells.begin(), n.cells.end(), ts::Cell{' ', f.inner->attr});
    if (item* it = f.running ? current_item(f) : nullptr) {
      // In a region the note comes from the cell the cursor is in, not from the region itself.
      if (it->kind == item_kind::region && it->cur_col < static_cast<int>(it->cells.size()))
        it = it->cells[static_cast<std::size_t>(it->cur_col)].get();
      put_text(n, 0, 0, it->note, f.inner->attr);
    }
  }
}

void redraw(form& f) {
  // A form that is not shown is left alone, so code may change its data first and let fm_up draw
  // it later.
  if (f.shown) {
    draw_form(f);
    compose();
  }
}

}  // namespace qv::kit
