// Running menus: moving between items, choosing one, sub-menus and check marks.
#include <cctype>

#include "platform/kit/kit_state.h"

namespace qv::kit {

namespace {

// Describes the call for the item that is current now, so it must be built anew after the current
// item changes.
kit_call context(form& m) {
  kit_call c;
  c.frm = &m;
  c.win = m.win;
  c.itm = current_item(m);
  c.event = m.last_event;
  return c;
}

// Makes item t current. The old item's fns[1] runs while it is still current, and the new item's
// fns[0] runs after the change; when t is already current, neither runs and the menu is only
// redrawn.
void go(form& m, int t) {
  if (item* it = current_item(m); it && it->fns[1] && t != m.current) {
    kit_call c = context(m);
    call_kit(&m, it->fns[1], c);
  }
  bool moved = t != m.current;
  m.current = t;
  if (moved) {
    if (item* it = current_item(m); it && it->fns[0]) {
      kit_call c = context(m);
      call_kit(&m, it->fns[0], c);
    }
  }
  redraw(m);
}

}  // namespace

int key_menu_choose(kit_call& c) {
  if (!alive(c.frm, obj::form)) return 0;
  form& m = *c.frm;
  item* it = current_item(m);
  if (!it) return 1;
  form* target = alive(it->target, obj::form) ? it->target : nullptr;
  // The item's own function comes first: when it is set, the check mark and the target form are
  // not considered.
  if (it->fns[item_slot_action]) {
    kit_call a = context(m);
    call_kit(&m, it->fns[item_slot_action], a);
  } else if (it->action == "CHECKMARK") {
    it->checked = !it->checked;
  } else if (target && (it->action == "MENUCALL" || (it->action.empty() && target->kind == form_kind::menu))) {
    // A form that is already running further up the call chain is not started a second time.
    if (!target->running) {
      event_code r = menu_run(0, target);
      // Accept and escape end only the sub-menu. Another event, unless it is a stay or a move, is
      // passed on and ends this menu too, but it does not replace an event already waiting here.
      if (!m.event && r != ev_accept && r != ev_escape && !is_stay(r) && !is_move(r) && r) m.event = r;
    }
  } else if (target && target->kind == form_kind::data) {
    if (!target->running) {
      form_run(0, target);
      // Running the form may have ended its life, so it is checked again before its value is read.
      if (alive(target, obj::form) && target->form_value && !m.event) m.event = target->form_value;
    }
  }
  if (alive(&m, obj::form)) redraw(m);
  return 1;
}

event_code menu_run(int start, form* m) {
  if (!live(m, obj::form)) return 0;
  if (m->kind != form_kind::menu || m->running) return fail(ke_argument);
  Kit* k = kit();
  bool shown_here = !m->shown;
  if (shown_here) fm_up(m);
  ++m->running;
  m->event = 0;
  // Menus nest: each one remembers the menu that was running before it and puts it back at the
  // end.
  m->caller = k->running_menu;
  k->running_menu = m;
  auto prev_mode = k->cmode;
  k->cmode = Kit::cursor_mode::hidden;
  event_code result = 0;
  if (m->fns[1]) {
    kit_call c = context(*m);
    // A 0 from the form's fns[1] ends the menu with escape before any item is entered.
    if (!call_kit(m, m->fns[1], c)) result = ev_escape;
  }
  if (!result && !m->visit.empty()) {
    int n = static_cast<int>(m->visit.size());
    // With no item current, go sees a move even to item 0 and runs its entry function. A start
    // outside the items, such as 7 with 5 items, falls back to item 0.
    m->current = -1;
    go(*m, start == ev_last ? n - 1 : (start >= 0 && start < n ? start : 0));
  }
  while (!result) {
    if (m->event) {
      event_code e = m->event;
      // Cleared before it is handled, so that an event set by the functions called below is seen
      // as a new one.
      m->event = 0;
      m->last_event = e;
      if (is_stay(e)) continue;
      if (is_move(e)) {
        if (!m->visit.empty()) go(*m, move_target(*m, e));
        continue;
      }
      if (m->fns[2]) {
        kit_call c = context(*m);
        c.event = e;
        call_kit(m, m->fns[2], c);
        // The function may set an event of its own: a stay keeps the menu running, and any other
        // replaces the result.
        if (m->event) {
          event_code ne = m->event;
          m->event = 0;
          if (is_stay(ne)) continue;
          e = ne;
        }
      }
      result = e;
      break;
    }
    key_code key = key_wait();
    kit_call c = context(*m);
    c.key = key;
    // Keys in the menu table win over the items' hot keys.
    if (kit_function fn = evt_key_find(evt_kit_table(kit_table::menu), key)) {
      call_kit(m, fn, c);
      continue;
    }
    bool found = false;
    for (std::size_t i = 0; i < m->visit.size() && key > 0 && key < 256; ++i) {
      std::uint8_t hot = m->visit[i]->mb1;
      if (hot && std::toupper(hot) == std::toupper(key)) {
        go(*m, static_cast<int>(i));
        // The context built before go still names the item that was left, so a new one is needed.
        kit_call cc = context(*m);
        key_menu_choose(cc);
        found = true;
        break;
      }
    }
    if (!found) k->renderer->beep();
  }
  --m->running;
  k->running_menu = m->caller;
  k->cmode = prev_mode;
  if (shown_here) form_down(m);
  else redraw(*m);
  return result;
}

}  // namespace qv::kit
