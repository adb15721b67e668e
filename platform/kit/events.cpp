// Event tables and the kit's default key bindings.
#include <algorithm>

#include "platform/kit/kit_state.h"

namespace qv::kit {

// Editing handlers of the field table (form_engine.cpp).
int key_field_left(kit_call& c);
int key_field_right(kit_call& c);
int key_field_backspace(kit_call& c);
int key_field_delete(kit_call& c);
int key_field_insert(kit_call& c);
int key_enter_item(kit_call& c);
int key_cell_next(kit_call& c);
int key_cell_prev(kit_call& c);
int key_row_up(kit_call& c);
int key_row_down(kit_call& c);
int key_region_page_up(kit_call& c);
int key_region_page_down(kit_call& c);
int key_menu_choose(kit_call& c);
int key_help_close(kit_call& c);

namespace {

event_table* live_table(const event_table* t) { return live(t, obj::table); }

// The capacity leaves 32 free slots beyond the given bindings: the 7 of the form table make 39, so
// evt_key_bind can add to a default table. No charge is taken for these tables, and kit_default
// makes evt_table_free refuse them, so no release runs without a charge.
event_table* make_default(Kit& k, std::initializer_list<event_binding> b) {
  auto t = std::make_unique<event_table>();
  t->slots.assign(b.begin(), b.end());
  t->capacity = static_cast<int>(t->slots.size()) + 32;
  t->kit_default = true;
  // The raw pointer is taken before the move empties t; the table itself stays put when k.tables
  // grows.
  event_table* p = t.get();
  k.tables.push_back(std::move(t));
  track(p, obj::table);
  return p;
}

}  // namespace

void build_default_tables(Kit& k) {
  k.defaults[static_cast<int>(kit_table::form)] = make_default(k, {
      {kc_esc, key_escape}, {kc_f10, key_accept}, {kc_ctrl_enter, key_accept},
      {kc_f1, key_help}, {kc_alt_f1, key_help_other},
      {kc_f7, key_region_delete}, {kc_f8, key_region_insert}});
  k.defaults[static_cast<int>(kit_table::field)] = make_default(k, {
      {kc_tab, key_next_item}, {kc_back_tab, key_prev_item}, {kc_enter, key_enter_item},
      {kc_down, key_next_item}, {kc_up, key_prev_item}, {kc_pgup, key_first_item}, {kc_pgdn, key_last_item},
      {kc_home, key_field_home}, {kc_end, key_field_end}, {kc_left, key_field_left}, {kc_right, key_field_right},
      {kc_backspace, key_field_backspace}, {kc_del, key_field_delete}, {kc_ins, key_field_insert}});
  // Unlike in the field table, Tab and Enter are bound to the cell handlers here, and the arrows
  // and page keys to the row and page ones.
  k.defaults[static_cast<int>(kit_table::region_field)] = make_default(k, {
      {kc_tab, key_cell_next}, {kc_back_tab, key_cell_prev}, {kc_enter, key_cell_next},
      {kc_down, key_row_down}, {kc_up, key_row_up}, {kc_pgup, key_region_page_up}, {kc_pgdn, key_region_page_down},
      {kc_home, key_field_home}, {kc_end, key_field_end}, {kc_left, key_field_left}, {kc_right, key_field_right},
      {kc_backspace, key_field_backspace}, {kc_del, key_field_delete}, {kc_ins, key_field_insert}});
  k.defaults[static_cast<int>(kit_table::menu)] = make_default(k, {
      {kc_esc, key_escape}, {kc_enter, key_menu_choose}, {kc_up, key_prev_item}, {kc_left, key_prev_item},
      {kc_down, key_next_item}, {kc_right, key_next_item}, {kc_tab, key_next_item}, {kc_back_tab, key_prev_item},
      {kc_home, key_first_item}, {kc_end, key_last_item}, {kc_f1, key_help}, {kc_alt_f1, key_help_other}});
  k.defaults[static_cast<int>(kit_table::list)] = make_default(k, {
      {kc_esc, key_list_escape}, {kc_enter, key_list_choose}, {kc_down, key_list_down}, {kc_up, key_list_up},
      {kc_pgdn, key_list_page_down}, {kc_pgup, key_list_page_up}, {kc_home, key_list_home}, {kc_end, key_list_end}});
  k.defaults[static_cast<int>(kit_table::help)] = make_default(k, {
      {kc_esc, key_list_escape}, {kc_f1, key_help_close}, {kc_alt_f1, key_help_toggle},
      {kc_down, key_list_down}, {kc_up, key_list_up}, {kc_pgdn, key_list_page_down}, {kc_pgup, key_list_page_up},
      {kc_home, key_list_home}, {kc_end, key_list_end}});
  // Both arrays hold the same pointers at first. defaults stays as it is, so evt_set_kit_table can
  // go back to it after in_force was changed.
  k.in_force = k.defaults;
}

// Makes an empty table of fixed capacity. Zero slots is allowed: such a table holds no binding of
// its own and lets lookups go on to its parent.
event_table* evt_table_define(int slots, event_table* parent) {
  Kit* k = kit();
  if (!k) {
    fail(ke_not_started);
    return nullptr;
  }
  if (slots < 0 || slots > 4096 || (parent && !alive(parent, obj::table))) {
    fail(ke_argument);
    return nullptr;
  }
  // Charged before anything is built, so a refusal leaves nothing to undo. evt_table_free works
  // out the same sum from capacity, so capacity must stay as set here.
  if (!charge(static_cast<std::size_t>(slots) * sizeof(event_binding) + 64)) return nullptr;
  auto t = std::make_unique<event_table>();
  t->capacity = slots;
  t->parent = parent;
  event_table* p = t.get();
  k->tables.push_back(std::move(t));
  track(p, obj::table);
  return p;
}

// A table still in force is refused, as in_force would be left pointing at freed memory; another
// has to take its place through evt_set_kit_table first.
int evt_table_free(event_table* t) {
  if (!live_table(t)) return 0;
  Kit* k = kit();
  if (t->kit_default) return fail(ke_argument);
  for (event_table* f : k->in_force)
    if (f == t) return fail(ke_argument);
  // Children lose their parent instead of moving up to this table's own parent, so keys they found
  // further up no longer resolve.
  for (auto& o : k->tables)
    if (o->parent == t) o->parent = nullptr;
  release(static_cast<std::size_t>(t->capacity) * sizeof(event_binding) + 64);
  // Needs the table whole, so it comes before the erase that destroys it.
  untrack(t);
  k->tables.erase(std::remove_if(k->tables.begin(), k->tables.end(), [&](auto& p) { return p.get() == t; }),
                  k->tables.end());
  return 1;
}

// Keeps one slot for a key: a bound key gets the new function in place, which works in a full
// table too. A null function removes the binding, and succeeds when there was none; the key may
// then be found in a parent table.
int evt_key_bind(event_table* t, key_code key, kit_function fn) {
  if (!live_table(t)) return 0;
  auto it = std::find_if(t->slots.begin(), t->slots.end(), [&](const event_binding& b) { return b.key == key; });
  if (fn == nullptr) {
    if (it != t->slots.end()) t->slots.erase(it);
    return 1;
  }
  if (it != t->slots.end()) {
    it->fn = fn;
    return 1;
  }
  if (static_cast<int>(t->slots.size()) >= t->capacity) return fail(ke_memory);
  t->slots.push_back({key, fn});
  return 1;
}

// The nearest table wins, so a child can override its parent's key. The walk ends after 64 tables,
// and a key bound beyond that counts as unbound.
kit_function evt_key_find(const event_table* t, key_code key) {
  int depth = 0;
  while (t && alive(t, obj::table) && depth++ < 64) {
    for (const event_binding& b : t->slots)
      if (b.key == key) return b.fn;
    t = t->parent;
  }
  return nullptr;
}

// The span looks into the table's own vector: adding a key, removing one or freeing the table
// makes it invalid.
std::span<const event_binding> evt_slots(const event_table* t) {
  if (!alive(t, obj::table)) return {};
  return t->slots;
}

int evt_slot_capacity(const event_table* t) { return alive(t, obj::table) ? t->capacity : 0; }
event_table* evt_parent(const event_table* t) { return alive(t, obj::table) ? t->parent : nullptr; }

namespace {
// The cast would turn a negative value into a huge one, so one comparison covers both ends.
bool known_table(kit_table which) { return static_cast<std::size_t>(which) < std::tuple_size_v<decltype(Kit::in_force)>; }
}  // namespace

event_table* evt_kit_table(kit_table which) {
  Kit* k = kit();
  if (!k) return nullptr;
  if (!known_table(which)) {
    fail(ke_argument);
    return nullptr;
  }
  return k->in_force[static_cast<std::size_t>(which)];
}

// Returns the table it displaces, so the caller can put it back later. A null table means the
// kit's own default.
event_table* evt_set_kit_table(kit_table which, event_table* t) {
  Kit* k = kit();
  if (!k) return nullptr;
  if (!known_table(which) || (t && !alive(t, obj::table))) {
    fail(ke_argument);
    return nullptr;
  }
  auto i = static_cast<std::size_t>(which);
  event_table* old = k->in_force[i];
  k->in_force[i] = t ? t : k->defaults[i];
  return old;
}

}  // namespace qv::kit
