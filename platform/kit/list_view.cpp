// Lists shown in a window: the choice lists of fields and the help window, with the keys
// that move in them.
#include <algorithm>

#include "platform/kit/field_value.h"
#include "platform/kit/kit_state.h"
#include "platform/kit/memory_file.h"

namespace qv::kit {

namespace {

// The key functions find their list through the view that run_view made active; while none runs
// this is null and they do nothing.
list_view* view() { return kit() ? kit()->active_view : nullptr; }

// At least 1, so that a page move always advances and clamp_view never puts the top below the
// current row.
int height(const list_view& v) { return std::max(1, win_rows(v.win)); }

// Thirty rows in a window of 10 allow a top of 20, or 21 with one_more; rows that all fit allow
// only 0.
int max_top(const list_view& v) {
  int m = static_cast<int>(v.rows.size()) - height(v) + (v.one_more ? 1 : 0);
  return std::max(0, m);
}

// The key functions may overshoot, and this brings their result back into range. The current row
// is limited first because the top then follows it: with height 10 and top 0, moving to row 12
// gives top 3. An empty list ends at 0 for both.
void clamp_view(list_view& v) {
  int n = static_cast<int>(v.rows.size());
  if (v.selectable) {
    v.cur = std::clamp(v.cur, 0, std::max(0, n - 1));
    if (v.cur < v.top) v.top = v.cur;
    if (v.cur >= v.top + height(v)) v.top = v.cur - height(v) + 1;
  }
  v.top = std::clamp(v.top, 0, max_top(v));
}

// Selects a keyword's block in a memory file and copies its rows, leaving the file's
// current keyword as it was.
bool block_rows(memory_file& mf, const std::string& keyword, std::vector<std::string>& out) {
  const std::string* was = mf.current_keyword();
  // Copied, so that putting the keyword back does not depend on what the pointer refers to after
  // the selection changes.
  std::string prev = was ? *was : std::string();
  bool had = was != nullptr;
  if (!mf_kwdset(keyword.c_str(), mf)) {
    mf_kwdset(had ? prev.c_str() : nullptr, mf);
    return false;
  }
  out.clear();
  for (int i = 0; i < mf.block_rows(); ++i) out.emplace_back(mf.block_row(i));
  mf_kwdset(had ? prev.c_str() : nullptr, mf);
  return true;
}

}  // namespace

void draw_view(list_view& v) {
  clamp_view(v);
  window& w = *v.win;
  cell_grid& g = w.content();
  std::fill(g.cells.begin(), g.cells.end(), ts::Cell{' ', w.attr});
  // Swaps foreground and background for the current row: 0x17 becomes 0x71.
  std::uint8_t hi = static_cast<std::uint8_t>(((w.attr & 0x0F) << 4) | ((w.attr >> 4) & 0x0F));
  for (int i = 0; i < g.rows; ++i) {
    int r = v.top + i;
    if (r >= static_cast<int>(v.rows.size())) break;
    std::uint8_t a = v.selectable && r == v.cur ? hi : w.attr;
    const std::string& s = v.rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < g.cols; ++c)
      g.put(i, c, ts::Cell{static_cast<std::uint8_t>(c < static_cast<int>(s.size()) ? s[static_cast<std::size_t>(c)] : ' '), a});
  }
  compose();
}

// Each pass draws, waits for a key and calls the function bound to it, which ends the loop by
// setting the view's event. The previous active view and cursor mode are put back afterwards, so
// help can run on top of a choice list. If the window vanished without an event, the result is
// ev_escape.
event_code run_view(list_view& v, kit_table table, form* f) {
  Kit* k = kit();
  list_view* outer = k->active_view;
  k->active_view = &v;
  auto mode = k->cmode;
  k->cmode = Kit::cursor_mode::hidden;
  v.event = 0;
  win_show(v.win);
  // A handler may have taken the list's window away (its field was given another list).
  while (!v.event && alive(v.win, obj::window)) {
    draw_view(v);
    key_code key = key_wait();
    kit_call c;
    c.frm = f;
    c.win = v.win;
    c.list = v.list;
    c.key = key;
    if (kit_function fn = evt_key_find(evt_kit_table(table), key)) {
      if (f && alive(f, obj::form)) ++f->in_callback;
      fn(c);
      // Checked again because the function just called may have destroyed the form.
      if (f && alive(f, obj::form)) --f->in_callback;
    } else {
      k->renderer->beep();
    }
  }
  if (alive(v.win, obj::window)) win_hide(v.win);
  k->active_view = outer;
  k->cmode = mode;
  return v.event ? v.event : ev_escape;
}

void run_list_of(form& f) {
  item* fld = current_item(f);
  // In a region the list belongs to the cell in the current column.
  if (fld && fld->kind == item_kind::region)
    fld = fld->cells.empty() ? nullptr : fld->cells[static_cast<std::size_t>(fld->cur_col)].get();
  if (!fld || !fld->list || !f.choices) return;
  choice_list& l = *fld->list;
  list_view v;
  if (!block_rows(*f.choices, l.keyword, v.rows)) return;
  v.win = l.win;
  v.list = &l;
  int width = l.width > 0 ? l.width : fld->width;
  // The row matching the entry starts as the current one; a blank entry leaves the first row
  // current, and among equal rows the last wins.
  const std::string now = f.edit.field == fld ? rtrim(f.edit.value) : std::string();
  for (std::size_t i = 0; i < v.rows.size(); ++i)
    if (!now.empty() && rtrim(v.rows[i].substr(0, static_cast<std::size_t>(width))) == now) v.cur = static_cast<int>(i);
  event_code r = run_view(v, kit_table::list, &f);
  if (r == ev_accept && !v.rows.empty() && f.edit.field == fld) {
    std::string text = v.rows[static_cast<std::size_t>(v.cur)].substr(0, static_cast<std::size_t>(width));
    // The entry keeps one character per input position: width 2 and row "AB Alpha" in a
    // five-position field give "AB" and three blanks.
    text.resize(f.edit.value.size(), ' ');
    f.edit.value = text.substr(0, f.edit.value.size());
    // An event already pending is kept; otherwise the choice moves on to the next item.
    if (!f.event) f.event = ev_next;
  }
  draw_form(f);
  compose();
}

int key_list_down(kit_call&) {
  if (list_view* v = view()) {
    if (v->selectable) ++v->cur;
    else ++v->top;
    draw_view(*v);
  }
  return 1;
}
int key_list_up(kit_call&) {
  if (list_view* v = view()) {
    if (v->selectable) v->cur = std::max(0, v->cur - 1);
    else v->top = std::max(0, v->top - 1);
    draw_view(*v);
  }
  return 1;
}
int key_list_page_down(kit_call&) {
  if (list_view* v = view()) {
    // Only the current row moves, so it lands on the bottom line: from row 3 with top 0 and height
    // 10, it goes to 13 and the top to 4.
    if (v->selectable) v->cur += height(*v);
    else v->top += height(*v);
    draw_view(*v);
  }
  return 1;
}
int key_list_page_up(kit_call&) {
  if (list_view* v = view()) {
    // Row and top move together, so the current row keeps its line in the window until the start
    // is reached.
    if (v->selectable) v->cur = std::max(0, v->cur - height(*v));
    v->top = std::max(0, v->top - height(*v));
    draw_view(*v);
  }
  return 1;
}
int key_list_home(kit_call&) {
  if (list_view* v = view()) {
    v->cur = v->top = 0;
    draw_view(*v);
  }
  return 1;
}
int key_list_end(kit_call&) {
  if (list_view* v = view()) {
    // This is -1 for an empty list, which draw_view raises to 0.
    v->cur = static_cast<int>(v->rows.size()) - 1;
    v->top = max_top(*v);
    draw_view(*v);
  }
  return 1;
}
int key_list_choose(kit_call&) {
  if (list_view* v = view()) v->event = ev_accept;
  return 1;
}
int key_list_escape(kit_call&) {
  if (list_view* v = view()) v->event = ev_escape;
  return 1;
}

// --- help ------------------------------------------------------------------------------

int help_set_file(memory_file* mf) {
  if (!kit()) return fail(ke_not_started);
  // Only the pointer is kept, so the file must outlive its use here; with null, keywords starting
  // with '*' find no help.
  kit()->help_mf = mf;
  return 1;
}
memory_file* help_file() { return kit() ? kit()->help_mf : nullptr; }
window* kit_help_window() { return kit() ? kit()->help_win : nullptr; }

namespace {

void place_help(Kit& k) {
  window& w = *k.help_win;
  // On 25 screen rows a help window of 8 goes to row 16, leaving one row free below, or to row 1
  // in its other place. Taller windows are held at row 0.
  w.row = std::max(0, k.help_other ? std::min(1, ts::page_rows - w.rows) : ts::page_rows - w.rows - 1);
  compose();
}

// The help of one keyword: a block of the help file, or the keyword as the text itself.
bool help_lines(Kit& k, const std::string& keyword, std::vector<std::string>& out) {
  if (keyword.empty()) return false;
  if (keyword[0] != '*') {
    out.clear();
    int width = std::max(1, win_cols(k.help_win));
    // Cut at the window's width without regard to words: 100 characters at width 40 give rows of
    // 40, 40 and 20.
    for (std::size_t at = 0; at < keyword.size(); at += static_cast<std::size_t>(width))
      out.push_back(keyword.substr(at, static_cast<std::size_t>(width)));
    return true;
  }
  if (!k.help_mf) return false;
  // An empty block counts as not found, so help_run tries the next keyword.
  return block_rows(*k.help_mf, keyword, out) && !out.empty();
}

}  // namespace

// Keywords are tried from the narrowest to the widest: item, region, form, then the running menus
// that called it. The first that yields rows is shown, else the default text.
event_code help_run(kit_call& c, bool other_place) {
  Kit* k = kit();
  if (!k) return fail(ke_not_started);
  std::vector<std::string> chain;
  if (alive(c.itm, obj::item)) chain.push_back(c.itm->help);
  if (alive(c.rgn, obj::item)) chain.push_back(c.rgn->help);
  for (form* f = alive(c.frm, obj::form) ? c.frm : nullptr; f && alive(f, obj::form); f = f->caller) {
    if (f != c.frm && f->running == 0) break;
    chain.push_back(f->help);
  }
  list_view v;
  bool found = false;
  for (const std::string& kw : chain)
    if (!found && help_lines(*k, kw, v.rows)) found = true;
  if (!found) v.rows = {std::string(help_default_text)};
  v.win = k->help_win;
  v.selectable = false;
  v.one_more = k->help_mf && (k->help_mf->options() & mf_scroll_past_end);
  k->help_other = other_place;
  place_help(*k);
  return run_view(v, kit_table::help, c.frm);
}

int key_help(kit_call& c) {
  help_run(c, false);
  return 1;
}
int key_help_other(kit_call& c) {
  help_run(c, true);
  return 1;
}
int key_help_toggle(kit_call&) {
  Kit* k = kit();
  if (!k) return 0;
  // No event is set, so the help stays open at its new place.
  k->help_other = !k->help_other;
  place_help(*k);
  return 1;
}
int key_help_close(kit_call&) {
  if (list_view* v = view()) v->event = ev_help;
  return 1;
}

}  // namespace qv::kit
