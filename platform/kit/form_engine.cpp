// Running data forms: the cursor's moves between items and cells, the moments the program
// is called at, the checks, typing through pictures, and the kit's key handlers.
#include <algorithm>
#include <cstring>

#include "platform/kit/field_value.h"
#include "platform/kit/kit_state.h"

namespace qv::kit {

// Declared ahead because move_to and interrupted call each other.
void move_to(form& f, position t, event_code e);
void run_list_of(form& f);  // list_view.cpp

namespace {

form* live_form(const form* f) { return live(f, obj::form); }

// The field the cursor is in: a region's cell, or the current item.
item* current_field(form& f) {
  item* it = current_item(f);
  if (it && it->kind == item_kind::region) {
    if (it->cells.empty()) return nullptr;
    // The corrected column is written back, so a cursor left outside the cells is put right by
    // whoever asks for the field first.
    it->cur_col = std::clamp(it->cur_col, 0, static_cast<int>(it->cells.size()) - 1);
    return it->cells[static_cast<std::size_t>(it->cur_col)].get();
  }
  return it;
}

// A field outside a region keeps its value in row 0; a cell uses the row its region's cursor is
// in.
int cell_row(const item& field) { return field.region ? field.region->cur_row : 0; }

position current_pos(form& f) {
  // Outside a region row and column stay 0, so positions can be compared without asking what kind
  // of item they name.
  position p{f.current, 0, 0};
  if (item* it = current_item(f); it && it->kind == item_kind::region) {
    p.row = it->cur_row;
    p.col = it->cur_col;
  }
  return p;
}

kit_call context(form& f) {
  // The result is a snapshot of the cursor's place. Code that moves the cursor must take a new one
  // before the next call, or the function is told of the old item and row.
  kit_call c;
  c.frm = &f;
  c.win = f.win;
  item* it = current_item(f);
  if (it && it->kind == item_kind::region) {
    c.rgn = it;
    c.itm = current_field(f);
    c.row = it->cur_row;
  } else {
    c.itm = it;
  }
  c.event = f.last_event;
  return c;
}

bool editable(const item* fld) { return fld && fld->kind == item_kind::field && fld->type != ft_option; }

void open_edit(form& f) {
  item* fld = current_field(f);
  // An edit state without a field means that no entry is open. Options, actions and text areas
  // stay in that state, and the key handlers test for it.
  f.edit = edit_state{};
  if (!editable(fld)) return;
  f.edit.field = fld;
  int n = static_cast<int>(field_layout(*fld).inputs.size());
  std::string v = stored_value(*fld, cell_row(*fld));
  // The entry holds one character for each input position of the picture: with five inputs, a
  // stored "AB" becomes "AB" and three blanks. Cursor positions are indexes into this string.
  v.resize(static_cast<std::size_t>(n), ' ');
  f.edit.value = v;
}

void show_error(const std::string& text) {
  Kit* k = kit();
  k->renderer->beep();
  // The message is cut at 70 characters, and the window is at least wide enough for the 17
  // characters of the prompt below it.
  int len = std::min<int>(static_cast<int>(text.size()), 70);
  window* w = win_define(-1, -1, 4, std::max(len, 17) + 4, 0x4F, border_style(1));
  // Without a window the beep is the sole sign of the error, and no key is waited for.
  if (!w) return;
  win_put_text_at(w, 0, -1, text.substr(0, static_cast<std::size_t>(len)));
  win_put_text_at(w, 1, -1, "Press any key ...");
  win_show(w);
  key_wait();
  win_remove(w);
}

bool unchecked(form& f, item* fld) {
  // The flag can sit on the form, the field, its region or the current item, and one of them is
  // enough to switch the checks off.
  std::uint32_t bits = f.kit_flags;
  if (fld) bits |= fld->kit_flags;
  if (fld && fld->region) bits |= fld->region->kit_flags;
  if (item* it = current_item(f)) bits |= it->kit_flags;
  return (bits & kf_unchecked) != 0;
}

int call_slot(form& f, kit_function fn, kit_call& c) {
  // A missing function counts as consent. Otherwise the event is cleared first, so that one found
  // after the call was set during it; with no function an earlier event stays as it was.
  if (!fn) return 1;
  f.event = 0;
  return call_kit(&f, fn, c);
}

// The kit's own checks of a value, then the item's validator (unless `validate` is false);
// false when refused, after the refused check's message was shown.
bool passes_checks(form& f, item& fld, const std::string& value, bool validate) {
  // The built-in checks come first, so a validator isn't called with a value they have refused.
  std::string err = check_value(fld, value);
  if (!err.empty()) {
    show_error(err);
    return false;
  }
  if (!validate || !fld.fns[2]) return true;
  kit_call c = context(f);
  // The field under test need not be the current one, as do_accept also checks fields the cursor
  // isn't in, so the context's item is replaced.
  c.itm = &fld;
  // A text field's validator gets the value without the padding blanks; other types are passed as
  // typed.
  std::string text = fld.type == ft_text ? rtrim(value) : value;
  c.text = text;
  return call_slot(f, fld.fns[2], c) != 0;
}

// Checks (unless told not to) and stores the entry; false when it is refused.
bool commit(form& f, bool check) {
  item* fld = f.edit.field;
  if (!fld) return true;
  std::string value = f.edit.value;
  // `check` is the caller's wish and the flags may still overrule it. The value is stored either
  // way; what is skipped is the test.
  bool do_check = check && !unchecked(f, fld);
  if (do_check && !passes_checks(f, *fld, value, true)) {
    // A refusal drops the event and the move the validator may have asked for, so the cursor
    // stays. The edit state is kept, and the typed text with it.
    f.event = 0;
    f.redirect.reset();
    return false;
  }
  bool changed = false;
  // The form counts as changed only when the stored value became different, not just because a
  // field was passed through.
  if (store_value(*fld, cell_row(*fld), value, changed) && changed) f.kit_flags |= kf_changed;
  if (do_check) fld->kit_flags |= kf_entered;
  // The field's own unchecked mark lasts until a leaving that asks for checks gets through; a
  // leaving by escape doesn't use it up.
  if (check) fld->kit_flags &= ~kf_unchecked;
  f.edit = edit_state{};
  return true;
}

// The cursor stays where it is: an entry still open (a refused one) keeps what was typed.
void reopen(form& f) {
  // Clearing the marks makes the next move run the leave moments again, as the cursor is now back
  // in the item.
  f.left_field = f.left_row = f.left_region = false;
  if (!f.edit.field || f.edit.field != current_field(f)) open_edit(f);
  redraw(f);
}

void ensure_region_visible(form& f, item& rg) {
  int old = rg.top_row;
  if (rg.cur_row < rg.top_row) rg.top_row = rg.cur_row;
  // The region scrolls by as little as needed: with 5 rows shown from row 0, a cursor in row 7
  // brings the top to 3, so rows 3 to 7 are visible.
  if (rg.cur_row >= rg.top_row + rg.rows_shown) rg.top_row = rg.cur_row - rg.rows_shown + 1;
  // The top is held low enough to fill the region with data, or at 0 when there are fewer rows
  // than it can show.
  rg.top_row = std::clamp(rg.top_row, 0, std::max(0, rg.row_count - rg.rows_shown));
  if (rg.top_row != old) {
    redraw(f);
    kit_call c = context(f);
    c.rgn = &rg;
    if (rg.fns[0]) call_kit(&f, rg.fns[0], c);
  }
}

// The place a move event goes to; nowhere (item -1) on a form without items to visit.
position resolve(form& f, event_code e) {
  if (f.visit.empty()) return position{-1, 0, 0};
  int t = move_target(f, e);
  position p{t, 0, 0};
  item* it = f.visit[static_cast<std::size_t>(t)];
  if (it->kind == item_kind::region) {
    // A region keeps its own cursor, so returning to it leads back to the cell that was left.
    p.row = it->cur_row;
    p.col = it->cur_col;
  }
  return p;
}

void enter(form& f, position t, event_code e, position from);

// After a moment's function: a cell it moved to, or an event it set, interrupts the move.
bool interrupted(form& f, event_code e) {
  if (f.redirect) {
    position nt = *f.redirect;
    f.redirect.reset();
    position cur = current_pos(f);
    // A redirect to the very place the cursor is in means "stay", so the entry is opened again
    // instead of being moved.
    if (nt == cur) {
      reopen(f);
      return true;
    }
    // A redirect takes precedence over an event set by the same function.
    f.event = 0;
    // The cell or row already left is not left again.
    item* rg = current_item(f);
    bool same_row = rg && rg->kind == item_kind::region && nt.item == cur.item && nt.row == cur.row;
    if (same_row) {
      f.left_row = f.left_region = false;
      enter(f, nt, e, cur);
      return true;
    }
    // The marks set so far are kept on this path, so the new move carries on with the moments
    // still due.
    move_to(f, nt, e);
    return true;
  }
  if (f.event) {
    if (is_stay(f.event)) {
      f.event = 0;
      reopen(f);
    }
    return true;  // any other event is acted on by the loop
  }
  return false;
}

bool leave_field(form& f, event_code e, bool check) {
  // False means that the value was refused. What the leave function asked for is not judged here
  // but left in f.event and f.redirect for the caller.
  item* fld = current_field(f);
  if (!fld) return true;
  // The entry is stored before the leave function runs, so that function already finds the new
  // value.
  if (f.edit.field && !commit(f, check)) return false;
  // A text area has no edit state to commit; its whole text is checked where it lies.
  if (fld->kind == item_kind::textarea && check && !unchecked(f, fld)) {
    if (!passes_checks(f, *fld, textarea_text(*fld), true)) {
      f.event = 0;
      f.redirect.reset();
      return false;
    }
    fld->kit_flags |= kf_entered;
  }
  f.edit = edit_state{};
  if (check && fld->kind != item_kind::field) fld->kit_flags &= ~kf_unchecked;
  kit_call c = context(f);
  // The function is told of the move being made, which may differ from the last event kept in the
  // form.
  c.event = e;
  call_slot(f, fld->fns[1], c);
  return true;
}

void enter(form& f, position t, event_code e, position from) {
  f.left_field = f.left_row = f.left_region = false;
  // The position is set before the moments are called, as context reads it. The order is region,
  // row, then field, the reverse of the order in which move_to leaves them.
  f.current = t.item;
  item* it = current_item(f);
  if (!it) {
    f.edit = edit_state{};
    redraw(f);
    return;
  }
  kit_call c;
  if (it->kind == item_kind::region) {
    // A `from` with item -1 matches no item, so callers use it to have a region entered as new
    // even if the cursor was already there.
    bool new_region = from.item != t.item;
    it->cur_row = std::clamp(t.row, 0, it->row_count - 1);
    it->cur_col = std::clamp(t.col, 0, std::max(0, static_cast<int>(it->cells.size()) - 1));
    ensure_region_visible(f, *it);
    if (new_region && it->fns[1]) {
      c = context(f);
      call_slot(f, it->fns[1], c);
    }
    if (new_region || from.row != it->cur_row) {
      // The cells are shared by all rows, so their entered marks speak of one row and must be
      // cleared when another is entered.
      for (auto& cell : it->cells) cell->kit_flags &= ~kf_entered;
      if (it->fns[3]) {
        c = context(f);
        call_slot(f, it->fns[3], c);
      }
    }
  }
  reveal_current(f);
  item* fld = current_field(f);
  f.edit = edit_state{};
  if (fld && fld->fns[0]) {
    c = context(f);
    c.event = e;
    f.event = 0;
    // With three items that all refuse entry, the first two refusals send the cursor on; the third
    // brings the count to 3 and leaves it there. No entry is open then, so typing just beeps.
    if (!call_kit(&f, fld->fns[0], c)) {
      // The entry is stopped: the cursor moves on the way it came, unless every item has
      // stopped it since the last key; then it stays here, without an entry, for the next.
      if (!f.event && !f.redirect && ++f.stopped_entries < static_cast<int>(f.visit.size()))
        f.event = e == ev_previous ? ev_previous : ev_next;
      redraw(f);
      return;
    }
  }
  f.stopped_entries = 0;
  open_edit(f);
  // The list is not opened here but left to the run loop, which deals with waiting redirects and
  // events first.
  if (fld && fld->list && f.choices) f.list_pending = true;
  redraw(f);
}

}  // namespace

void move_to(form& f, position t, event_code e) {
  position cur = current_pos(f);
  if (t == cur) {
    reopen(f);
    return;
  }
  item* it = current_item(f);
  bool in_region = it && it->kind == item_kind::region;
  // Leaving the region also leaves its row, so both conditions hold when the target is another
  // item.
  bool leaving_row = in_region && (t.item != cur.item || t.row != cur.row);
  bool leaving_region = in_region && t.item != cur.item;
  if (!f.left_field) {
    // A refused value ends the move before any leave moment has run, and the cursor returns to the
    // typed text.
    if (!leave_field(f, e, true)) {
      reopen(f);
      return;
    }
    // Each mark is set before the redirect or event is looked at. interrupted may call move_to
    // again, and without the mark the same moment would run twice.
    f.left_field = true;
    if (interrupted(f, e)) return;
  }
  if (leaving_row && !f.left_row) {
    f.left_row = true;
    kit_call c = context(f);
    c.event = e;
    call_slot(f, it->fns[4], c);
    if (interrupted(f, e)) return;
  }
  if (leaving_region && !f.left_region) {
    f.left_region = true;
    kit_call c = context(f);
    c.event = e;
    call_slot(f, it->fns[2], c);
    if (interrupted(f, e)) return;
  }
  // The old position goes along so that enter can tell a new row or region from a step within the
  // same row.
  enter(f, t, e, cur);
}

void reveal_current(form& f) {
  item* it = current_item(f);
  if (!it || !f.win->buffer) return;
  window& w = *f.win;
  int r = it->row, c = it->col, cols = it->cols;
  // A region's rows scroll inside it, so the cursor's line in the window is counted from the first
  // visible row.
  if (it->kind == item_kind::region) r += it->cur_row - it->top_row;
  if (it->kind == item_kind::textarea) {  // the cursor's cell
    r += it->ta_line - it->ta_top;
    c += it->ta_col - it->ta_left;
    cols = 1;
  }
  int vr = w.view_r, vc = w.view_c;
  if (r < vr) vr = r;
  // The view moves just far enough: with 10 rows shown from row 0, an item in row 12 makes row 3
  // the first.
  if (r >= vr + w.shown_rows()) vr = r - w.shown_rows() + 1;
  if (c < vc) vc = c;
  // The right edge of the item has the last word: an item at column 15, 10 wide, in a window
  // showing 20 columns sets the view to column 5.
  if (c + cols > vc + w.shown_cols()) vc = std::max(0, c + cols - w.shown_cols());
  if (vr != w.view_r || vc != w.view_c) {
    win_view_to(&w, vr, vc);
    // The form's function is called only when the view really moved.
    if (f.fns[0]) {
      kit_call ctx = context(f);
      call_kit(&f, f.fns[0], ctx);
    }
  }
}

int call_kit(form* f, kit_function fn, kit_call& c) {
  if (!fn) return 1;
  // in_callback counts nested calls, as a function may start further calls on the same form.
  if (f && alive(f, obj::form)) ++f->in_callback;
  int r = fn(c);
  // The form is tested again because the function may have removed it; the count must not be
  // touched then.
  if (f && alive(f, obj::form)) --f->in_callback;
  compose();
  return r;
}

namespace {

// The form's leave moment as it ends with `e`. Returns the event that ends the form: `e`, or
// the one the moment's function set instead; 0 when that one keeps the form running: a stay
// reopens the current item, and a move is made at once, entering its item afresh, when
// `enter_move`, else left to the run loop, which makes it as it makes any other move.
event_code leave_form(form& f, event_code e, bool enter_move) {
  kit_call c = context(f);
  c.event = e;
  call_slot(f, f.fns[2], c);
  if (!f.event) return e;
  event_code ne = f.event;
  // The event is taken out of the form here, so that the run loop doesn't act on it a second time.
  f.event = 0;
  if (is_stay(ne)) {
    reopen(f);
    return 0;
  }
  if (is_move(ne)) {
    if (enter_move) enter(f, resolve(f, ne), ne, position{-1, 0, 0});
    else f.event = ne;
    return 0;
  }
  return ne;
}

event_code do_end(form& f, event_code e) {
  f.last_event = e;
  item* it = current_item(f);
  if (!f.left_field) {
    // Ending this way skips the checks but not the storing: what was typed up to now still goes
    // into the field.
    leave_field(f, e, false);
    f.left_field = true;
    // Of what the leave function asks, a redirect or a stay can hold the form here. Other events
    // are dropped below, as the form is already ending.
    if (f.redirect || (f.event && is_stay(f.event))) {
      if (interrupted(f, e)) return 0;
    }
    f.event = 0;
  }
  if (it && it->kind == item_kind::region) {
    kit_call c = context(f);
    c.event = e;
    if (!f.left_row) {
      f.left_row = true;
      call_slot(f, it->fns[4], c);
    }
    if (!f.left_region) {
      f.left_region = true;
      call_slot(f, it->fns[2], c);
    }
    // Redirects from the row and region functions are ignored while ending; a stay is what can
    // still keep the form running.
    f.redirect.reset();
    if (f.event && is_stay(f.event)) {
      f.event = 0;
      reopen(f);
      return 0;
    }
    f.event = 0;
  }
  // A move set by the form's leave function is left to the run loop here, unlike in do_accept.
  return leave_form(f, e, false);
}

event_code do_accept(form& f) {
  event_code e = ev_accept;
  f.last_event = e;
  item* it = current_item(f);
  if (!f.left_field) {
    if (!leave_field(f, e, true)) {
      reopen(f);
      return 0;
    }
    // The marks outlast an interruption, so an accept tried again without entering an item anew
    // doesn't repeat the moments already run.
    f.left_field = true;
    if (interrupted(f, e)) return 0;
  }
  if (it && it->kind == item_kind::region) {
    kit_call c = context(f);
    c.event = e;
    if (!f.left_row) {
      f.left_row = true;
      call_slot(f, it->fns[4], c);
      if (interrupted(f, e)) return 0;
    }
    if (!f.left_region) {
      f.left_region = true;
      call_slot(f, it->fns[2], c);
      if (interrupted(f, e)) return 0;
    }
  }
  // The form's own unchecked flag skips both the sweep over the fields and the form's validation.
  if (!(f.kit_flags & kf_unchecked)) {
    // Every field's own checks, then the form's validation.
    for (std::size_t i = 0; i < f.visit.size(); ++i) {
      item* v = f.visit[i];
      bool textarea = v->kind == item_kind::textarea;
      // The sweep covers plain fields and text areas. Regions and options are passed over, and so
      // is the current item, which was dealt with as it was left.
      if ((v->kind != item_kind::field && !textarea) || v->type == ft_option || v == it) continue;
      std::string val = textarea ? textarea_text(*v) : stored_value(*v, 0);
      // A field marked unchecked still has to pass the built-in checks; the mark spares it only
      // its validator.
      if (!passes_checks(f, *v, val, !(v->kit_flags & kf_unchecked))) {
        f.event = 0;
        // The cursor is put into the refused item, and the 0 returned keeps the form running.
        enter(f, position{static_cast<int>(i), 0, 0}, ev_first, current_pos(f));
        return 0;
      }
    }
    if (f.fns[3]) {
      kit_call c = context(f);
      c.event = e;
      f.redirect.reset();
      // When validation returns 0 the form goes on. The cursor goes to the redirect's place if
      // there is one, else where a move event leads, else it stays.
      if (!call_slot(f, f.fns[3], c)) {
        if (f.redirect) {
          position t = *f.redirect;
          f.redirect.reset();
          if (f.event && !is_stay(f.event)) {
            f.event = 0;
            item* rg = f.visit[static_cast<std::size_t>(t.item)];
            rg->cur_row = t.row;
            rg->cur_col = t.col;
          }
          enter(f, t, ev_first, position{-1, 0, 0});
          // An event set while that item was being entered is dropped, so it doesn't carry the
          // cursor away from where validation sent it.
          f.event = 0;
        } else if (f.event && is_move(f.event)) {
          event_code ne = f.event;
          f.event = 0;
          enter(f, resolve(f, ne), ne, position{-1, 0, 0});
        } else {
          f.event = 0;
          reopen(f);
        }
        return 0;
      }
    }
  }
  return leave_form(f, e, true);
}

event_code handle(form& f, event_code e) {
  f.last_event = e;
  if (e >= ev_stay) {
    // The form's key table can also hold events. Its function may put another event in place of
    // this one; if it sets none, the original goes on.
    if (kit_function fn = evt_key_find(evt_kit_table(kit_table::form), e)) {
      kit_call c = context(f);
      c.event = e;
      f.event = 0;
      call_kit(&f, fn, c);
      if (f.event) {
        e = f.event;
        f.event = 0;
      }
    }
  }
  if (is_stay(e)) {
    // With an entry open a stay needs no work, and what was typed remains untouched.
    if (!f.edit.field) reopen(f);
    return 0;
  }
  if (is_move(e)) {
    if (f.visit.empty()) return 0;
    move_to(f, resolve(f, e), e);
    return 0;
  }
  if (e == ev_accept) return do_accept(f);
  // What is neither stay, move nor accept ends the form, and its code becomes the result unless a
  // leave function objects.
  return do_end(f, e);
}

void type_char(form& f, char ch) {
  edit_state& ed = f.edit;
  Kit* k = kit();
  if (!ed.field) {
    k->renderer->beep();
    return;
  }
  picture_layout lay = field_layout(*ed.field);
  int n = static_cast<int>(lay.inputs.size());
  ed.value.resize(static_cast<std::size_t>(n), ' ');  // the field's length may have changed meanwhile
  // The cursor can be past the end after the field became shorter, and is so at once when the
  // picture has no inputs.
  if (ed.cursor >= n) {
    k->renderer->beep();
    return;
  }
  // Each input position has its own kind of character. What is stored is the character accept_char
  // hands back, not necessarily the typed one.
  auto acc = accept_char(lay.kinds[static_cast<std::size_t>(ed.cursor)], ch);
  if (!acc) {
    k->renderer->beep();
    return;
  }
  if (ed.insert) {
    ed.value.insert(ed.value.begin() + ed.cursor, *acc);
    // Inserting pushes the last character out to keep the length: X typed at position 1 of "ABC"
    // gives "AXB".
    ed.value.resize(static_cast<std::size_t>(n));
  } else {
    ed.value[static_cast<std::size_t>(ed.cursor)] = *acc;
  }
  // The cursor stops at the last position, so further typing replaces that character.
  if (ed.cursor < n - 1) ++ed.cursor;
  redraw(f);
}

void activate(form& f, item& it) {
  kit_call c = context(f);
  // An item's own function goes before its target form, which is run only when there is no
  // function.
  if (it.fns[item_slot_action]) {
    call_kit(&f, it.fns[item_slot_action], c);
  } else if (alive(it.target, obj::form)) {
    form_run(0, it.target);
    // The called form's value acts as an event in this one, so finishing it can move or end the
    // caller; an event already set has priority.
    if (it.target->form_value && !f.event) f.event = it.target->form_value;
  }
  redraw(f);
}

void select_option(form& f, item& opt) {
  bool changed = false;
  // An option has no edit state, so the choice is written to the storage at once instead of when
  // the cursor leaves.
  store_value(opt, cell_row(opt), std::string(1, static_cast<char>(opt.c1 ? opt.c1 : 'X')), changed);
  if (changed) f.kit_flags |= kf_changed;
  opt.kit_flags |= kf_entered;
  redraw(f);
}

void dispatch(form& f, key_code key) {
  kit_call c = context(f);
  c.key = key;
  // The form's table is asked first, so a key bound there is taken from all items, even if it is a
  // character that could be typed.
  if (kit_function fn = evt_key_find(evt_kit_table(kit_table::form), key)) {
    call_kit(&f, fn, c);
    return;
  }
  item* it = current_item(f);
  item* fld = current_field(f);
  if (it && it->kind == item_kind::action && (key == kc_enter || key == kc_space)) {
    activate(f, *it);
    return;
  }
  if (fld && fld->kind == item_kind::field && fld->type == ft_option && key == kc_space) {
    select_option(f, *fld);
    return;
  }
  // A text area may take the key for itself; one it declines goes on to the field table and then
  // to typing.
  if (it && it->kind == item_kind::textarea && textarea_key(f, *it, key)) return;
  kit_table t = it && it->kind == item_kind::region ? kit_table::region_field : kit_table::field;
  if (kit_function fn = evt_key_find(evt_kit_table(t), key)) {
    call_kit(&f, fn, c);
    return;
  }
  // Printable codes arrive here only when no table has claimed them.
  if (key >= 32 && key < 256) {
    type_char(f, static_cast<char>(key));
    return;
  }
  kit()->renderer->beep();
}

event_code process(form& f, int start) {
  Kit* k = kit();
  if (!f.shown) fm_up(&f);
  // is_current looks at this count, so it must go up before the first item is drawn as current and
  // down before the last redraw.
  ++f.running;
  f.kit_flags &= ~kf_unchecked;
  f.event = 0;
  f.redirect.reset();
  f.left_field = f.left_row = f.left_region = false;
  f.stopped_entries = 0;
  // The cursor's owner is remembered because this form may be run from within another one.
  form* prev_cursor = k->cursor_form;
  auto prev_mode = k->cmode;
  k->cmode = Kit::cursor_mode::field;
  k->cursor_form = &f;
  event_code result = 0;
  kit_call c = context(f);
  // A start function that returns 0 ends the form as if by escape, before an item has been
  // entered.
  if (f.fns[1] && !call_slot(f, f.fns[1], c)) result = ev_escape;
  f.event = 0;
  if (!result && !f.visit.empty()) {
    int n = static_cast<int>(f.visit.size());
    // ev_last starts at the last item and a number within range at that item; other values start
    // at the first.
    int t = start == ev_last ? n - 1 : (start >= 0 && start < n ? start : 0);
    // With no current item and a `from` of -1, the first entry counts as new and runs the enter
    // moments in full.
    f.current = -1;
    enter(f, resolve(f, t), ev_next, position{-1, 0, 0});
  }
  while (!result) {
    // Each pass does one thing: a waiting redirect, then an event, then a list. A key is read only
    // when nothing is left, so functions see their wishes carried out before the next key.
    if (f.redirect) {
      position t = *f.redirect;
      f.redirect.reset();
      event_code way = f.redirect_event;
      f.redirect_event = 0;
      // A redirect without a direction leaves the last event as it was.
      if (way) f.last_event = way;
      move_to(f, t, way);
      continue;
    }
    if (f.event) {
      event_code e = f.event;
      f.event = 0;
      if (f.visit.empty() && is_move(e)) continue;
      result = handle(f, e);
      continue;
    }
    if (f.list_pending) {
      f.list_pending = false;
      run_list_of(f);
      continue;
    }
    key_code key = key_wait();
    if (f.visit.empty()) {
      kit_call kc = context(f);
      kc.key = key;
      // Without items only the form's own keys mean something, and there is nothing to type into.
      if (kit_function fn = evt_key_find(evt_kit_table(kit_table::form), key)) call_kit(&f, fn, kc);
      else k->renderer->beep();
      continue;
    }
    // A key starts a new round, so items that refused entry before may be tried again.
    f.stopped_entries = 0;
    dispatch(f, key);
  }
  f.edit = edit_state{};
  --f.running;
  // Field mode comes back only if another form had the cursor; otherwise the cursor is hidden.
  k->cmode = prev_mode == Kit::cursor_mode::field && prev_cursor != &f ? prev_mode : Kit::cursor_mode::hidden;
  k->cursor_form = prev_cursor != &f ? prev_cursor : nullptr;
  redraw(f);
  return result;
}

}  // namespace

event_code form_process(int start, form* f) {
  if (!live_form(f)) return 0;
  if (f->kind != form_kind::data) return fail(ke_argument);
  if (f->running) return fail(ke_argument);
  return process(*f, start);
}

event_code form_run(int start, form* f) {
  if (!live_form(f)) return 0;
  if (f->kind != form_kind::data || f->running) return fail(ke_argument);
  // The form is taken down at the end only if it was put up here, so a form shown by the caller
  // stays on the screen. form_process leaves it up in either case.
  bool shown_here = !f->shown;
  if (shown_here) fm_up(f);
  event_code r = process(*f, start);
  if (shown_here && alive(f, obj::form)) form_down(f);
  return r;
}

// --- display ---------------------------------------------------------------------------

int fm_up(form* f) {
  if (!live_form(f)) return 0;
  if (!f->laid_out && !form_alloc_buffers(f)) return 0;
  // The neighbours are looked up by name once, at the first showing, and the links are kept.
  if (!f->linked) {
    f->prev = form_find(f->prev_name);
    f->next = form_find(f->next_name);
    f->linked = true;
  }
  f->shown = true;
  draw_form(*f);
  win_show(f->win);
  if (f->inner_placed) win_show(f->inner);
  return 1;
}

int form_down(form* f) {
  if (!live_form(f)) return 0;
  f->shown = false;
  win_hide(f->inner);
  win_hide(f->win);
  return 1;
}

bool form_shown(const form* f) { return alive(f, obj::form) && f->shown; }

int form_show_all(form* f) {
  if (!live_form(f)) return 0;
  redraw(*f);
  return 1;
}

int form_show_data(form* f) {
  if (!live_form(f)) return 0;
  if (f->edit.field) {
    int cur = f->edit.cursor;
    bool ins = f->edit.insert;
    // The entry is read again from the storage, which drops text typed but not yet stored. Cursor
    // and insert mode are carried over, the cursor held within the new length.
    open_edit(*f);
    f->edit.cursor = std::min(cur, std::max(0, static_cast<int>(f->edit.value.size()) - 1));
    f->edit.insert = ins;
  }
  redraw(*f);
  return 1;
}

int form_show_range(form* f, int first, int last) {
  if (!live_form(f)) return 0;
  if (first > last) return fail(ke_argument);
  redraw(*f);
  return 1;
}

int form_show_current(form* f) { return form_show_all(f); }

int form_set_event(form* f, event_code code) {
  if (!live_form(f)) return 0;
  // The event is just noted. The code that called the function, or the run loop, acts on it after
  // the function has returned.
  f->event = code;
  return 1;
}

event_code form_last_event(const form* f) { return alive(f, obj::form) ? f->last_event : 0; }

item* form_current_field(form* f) {
  if (!live_form(f)) return nullptr;
  return current_item(*f);
}
int form_current_item(form* f) { return live_form(f) ? f->current : -1; }

int form_item_index(form* f, const item* it) {
  if (!live_form(f)) return -1;
  // The index counts the items in visiting order; an item that isn't among them gives -1.
  for (std::size_t i = 0; i < f->visit.size(); ++i)
    if (f->visit[i] == it) return static_cast<int>(i);
  return -1;
}

item* form_item_by_name(form* f, std::string_view name) {
  if (!live_form(f) || name.empty()) return nullptr;
  for (auto& it : f->items) {
    // The search goes through the items in order, each followed by its cells, and the first match
    // wins.
    if (it->name == name) return it.get();
    for (auto& c : it->cells)
      if (c->name == name) return c.get();
  }
  return nullptr;
}

item* form_item_by_index(form* f, int index) {
  if (!live_form(f) || index < 0 || index >= static_cast<int>(f->visit.size())) return nullptr;
  return f->visit[static_cast<std::size_t>(index)];
}

int form_item_count(form* f) { return live_form(f) ? static_cast<int>(f->visit.size()) : 0; }

std::uint32_t form_kit_flags(const form* f) { return alive(f, obj::form) ? f->kit_flags : 0; }
int form_set_kit_flags(form* f, std::uint32_t bits, bool on) {
  if (!live_form(f)) return 0;
  f->kit_flags = on ? (f->kit_flags | bits) : (f->kit_flags & ~bits);
  return 1;
}
std::uint32_t item_kit_flags(const item* it) { return alive(it, obj::item) ? it->kit_flags : 0; }
int item_set_kit_flags(item* it, std::uint32_t bits, bool on) {
  if (!alive(it, obj::item)) return fail(ke_argument);
  it->kit_flags = on ? (it->kit_flags | bits) : (it->kit_flags & ~bits);
  return 1;
}

// --- field texts -------------------------------------------------------------------------

std::string field_get_text(const item* fld) {
  if (!alive(fld, obj::item)) return {};
  if (fld->kind == item_kind::menu_item || fld->kind == item_kind::action || fld->kind == item_kind::text) return fld->text;
  item& f = const_cast<item&>(*fld);
  if (f.kind == item_kind::region) return {};
  // While the field is being edited the caller gets the text as typed so far, before it has been
  // checked or stored.
  if (f.owner && f.owner->edit.field == &f) return rtrim(f.owner->edit.value);
  return rtrim(stored_value(f, cell_row(f)));
}

int field_put_text(item* fld, std::string_view text) {
  if (!alive(fld, obj::item) || !fld->owner || fld->kind != item_kind::field) return fail(ke_argument);
  form& f = *fld->owner;
  // The storage must exist before a value can be put into it, also when the form has not been
  // shown yet.
  if (!f.laid_out) form_alloc_buffers(&f);
  bool changed = false;
  if (!store_value(*fld, cell_row(*fld), text, changed)) return fail(ke_argument);
  // Unlike commit, this marks the form as changed even if the new text equals the old, and it
  // calls no validator.
  f.kit_flags |= kf_changed;
  if (f.edit.field == fld) {
    std::string v = stored_value(*fld, cell_row(*fld));
    // An open entry takes over the new value at its existing length, so the cursor remains within
    // it.
    v.resize(f.edit.value.size(), ' ');
    f.edit.value = v;
  }
  redraw(f);
  return 1;
}

int field_set_cursor(item* fld, int position) {
  if (!alive(fld, obj::item) || !fld->owner) return fail(ke_argument);
  form& f = *fld->owner;
  // Only the field being edited has a cursor; for another one nothing is changed and 0 is
  // returned.
  if (f.edit.field != fld) return 0;
  int n = static_cast<int>(f.edit.value.size());
  f.edit.cursor = std::clamp(position, 0, std::max(0, n - 1));
  compose();
  return 1;
}

int field_cursor(const item* fld) {
  if (!alive(fld, obj::item) || !fld->owner || fld->owner->edit.field != fld) return 0;
  return fld->owner->edit.cursor;
}

int picture_column(const item& fld, int position) {
  picture_layout lay = field_layout(fld);
  if (lay.inputs.empty()) return 0;
  // Turns an input position into a column of the picture, literals counted. With inputs at columns
  // 1, 2 and 4, position 2 gives 4 and position 3, past the end, gives 5.
  if (position < static_cast<int>(lay.inputs.size())) return lay.inputs[static_cast<std::size_t>(std::max(0, position))];
  return lay.inputs.back() + 1;
}

// --- key handlers --------------------------------------------------------------------------

namespace {
edit_state* edit_of(kit_call& c) {
  // No open entry gives null, and the editing keys then do nothing.
  if (!alive(c.frm, obj::form) || !c.frm->edit.field) return nullptr;
  return &c.frm->edit;
}
int set_event(kit_call& c, event_code e) {
  if (!alive(c.frm, obj::form)) return 0;
  // The handlers only set the event. The move itself is made by the run loop once the handler has
  // returned.
  c.frm->event = e;
  return 1;
}
item* region_of(kit_call& c) {
  if (!alive(c.frm, obj::form)) return nullptr;
  item* it = current_item(*c.frm);
  return it && it->kind == item_kind::region ? it : nullptr;
}
}  // namespace

int key_field_home(kit_call& c) {
  if (edit_state* e = edit_of(c)) {
    e->cursor = 0;
    compose();
  }
  return 1;
}

int key_field_end(kit_call& c) {
  if (edit_state* e = edit_of(c)) {
    int n = static_cast<int>(e->value.size());
    if (e->field->type == ft_text) {
      // In a text field the cursor goes just behind the last non-blank: "AB" in five positions
      // gives 2. A full field gives its last position, and a blank one 0.
      int last = n;
      while (last > 0 && e->value[static_cast<std::size_t>(last - 1)] == ' ') --last;
      e->cursor = std::min(last, std::max(0, n - 1));
    } else {
      e->cursor = std::max(0, n - 1);
    }
    compose();
  }
  return 1;
}

int key_field_left(kit_call& c) {
  if (edit_state* e = edit_of(c)) {
    if (e->cursor > 0) --e->cursor;
    else kit()->renderer->beep();
    compose();
  }
  return 1;
}

int key_field_right(kit_call& c) {
  if (edit_state* e = edit_of(c)) {
    if (e->cursor < static_cast<int>(e->value.size()) - 1) ++e->cursor;
    else kit()->renderer->beep();
    compose();
  }
  return 1;
}

int key_field_backspace(kit_call& c) {
  edit_state* e = edit_of(c);
  if (!e) return 1;
  if (e->cursor == 0) {
    kit()->renderer->beep();
    return 1;
  }
  --e->cursor;
  // The rest moves left and a blank is added, so the length still matches the picture: backspace
  // at position 2 of "ABC" leaves "AC" and a blank.
  e->value.erase(static_cast<std::size_t>(e->cursor), 1);
  e->value.push_back(' ');
  redraw(*c.frm);
  return 1;
}

int key_field_delete(kit_call& c) {
  edit_state* e = edit_of(c);
  if (!e) return 1;
  // The character under the cursor goes and the cursor stays; the blank added behind keeps the
  // length.
  e->value.erase(static_cast<std::size_t>(e->cursor), 1);
  e->value.push_back(' ');
  redraw(*c.frm);
  return 1;
}

int key_field_insert(kit_call& c) {
  if (edit_state* e = edit_of(c)) {
    e->insert = !e->insert;
    compose();
  }
  return 1;
}

int key_prev_item(kit_call& c) { return set_event(c, ev_previous); }
int key_next_item(kit_call& c) { return set_event(c, ev_next); }
int key_first_item(kit_call& c) { return set_event(c, ev_first); }
int key_last_item(kit_call& c) { return set_event(c, ev_last); }
int key_accept(kit_call& c) { return set_event(c, ev_accept); }
int key_escape(kit_call& c) { return set_event(c, ev_escape); }

int key_enter_item(kit_call& c) {
  if (!alive(c.frm, obj::form)) return 0;
  form& f = *c.frm;
  // On the last item the key accepts the whole form instead of going round to the first.
  return set_event(c, f.current >= static_cast<int>(f.visit.size()) - 1 ? ev_accept : ev_next);
}

namespace {
// A move within the region made by a key: the moments it causes are told which way it goes,
// as they are told of moves between items.
int region_step(item* rg, int row, int col, event_code way) {
  int r = region_goto(rg, row, col);
  // The direction is noted only when a redirect is really waiting, else it would stick to some
  // later, unrelated one.
  if (r && rg->owner->redirect) rg->owner->redirect_event = way;
  return r;
}
}  // namespace

int key_cell_next(kit_call& c) {
  item* rg = region_of(c);
  if (!rg) return key_next_item(c);
  int cols = static_cast<int>(rg->cells.size());
  // The step goes right, then to the first cell of the next row, then out of the region. With 3
  // cells and 2 rows, the last cell of row 0 leads to row 1, that of row 1 to the next item.
  if (rg->cur_col + 1 < cols) return region_step(rg, rg->cur_row, rg->cur_col + 1, ev_next);
  if (rg->cur_row + 1 < rg->row_count) return region_step(rg, rg->cur_row + 1, 0, ev_next);
  return key_next_item(c);
}

int key_cell_prev(kit_call& c) {
  item* rg = region_of(c);
  if (!rg) return key_prev_item(c);
  if (rg->cur_col > 0) return region_step(rg, rg->cur_row, rg->cur_col - 1, ev_previous);
  // Going back over a row's start leads to the last cell of the row above; from the very first
  // cell the region is left.
  if (rg->cur_row > 0) return region_step(rg, rg->cur_row - 1, static_cast<int>(rg->cells.size()) - 1, ev_previous);
  return key_prev_item(c);
}

int key_row_up(kit_call& c) {
  item* rg = region_of(c);
  // In the top row the key is used up without effect, so it doesn't leave the region.
  if (rg && rg->cur_row > 0) return region_step(rg, rg->cur_row - 1, rg->cur_col, ev_previous);
  return 1;
}

int key_row_down(kit_call& c) {
  item* rg = region_of(c);
  if (rg && rg->cur_row + 1 < rg->row_count) return region_step(rg, rg->cur_row + 1, rg->cur_col, ev_next);
  return 1;
}

int key_region_page_up(kit_call& c) {
  item* rg = region_of(c);
  // A page is the number of rows shown, stopped at the first row: from row 3 with 5 shown it goes
  // to row 0.
  if (rg) return region_step(rg, std::max(0, rg->cur_row - rg->rows_shown), rg->cur_col, ev_previous);
  return 1;
}

int key_region_page_down(kit_call& c) {
  item* rg = region_of(c);
  // The step stops at the last row: with 12 rows and 5 shown, row 9 leads to row 11. The column is
  // kept.
  if (rg) return region_step(rg, std::min(rg->row_count - 1, rg->cur_row + rg->rows_shown), rg->cur_col, ev_next);
  return 1;
}

int key_region_insert(kit_call& c) {
  if (item* rg = region_of(c)) return region_insert_row(rg, rg->cur_row);
  return 1;
}

int key_region_delete(kit_call& c) {
  if (item* rg = region_of(c)) return region_delete_row(rg, rg->cur_row);
  return 1;
}

}  // namespace qv::kit
