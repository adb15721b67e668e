// Building forms and menus: creation, items, their properties, the record layout and
// freeing.
#include <algorithm>
#include <cstdlib>

#include "platform/kit/field_value.h"
#include "platform/kit/kit_state.h"

namespace qv::kit {

namespace {

// What a form and an item cost in the kit's memory count. Each charge needs one matching release:
// adopt and untrack_item pair up for items, form_create and destroy_form for forms.
constexpr std::size_t form_cost = 1024;
constexpr std::size_t item_cost = 256;

form* live_form(const form* f) { return live(f, obj::form); }
item* live_item(const item* it) { return live(it, obj::item); }

std::string cut(std::string_view s, std::size_t n = 512) { return std::string(s.substr(0, n)); }

// Takes a new item into its parent.
item* adopt(item_parent p, std::unique_ptr<item> it, bool visited) {
  // Nothing is linked yet, so on a refused charge the item just dies with the unique_ptr and the
  // create call returns null.
  if (!charge(item_cost)) return nullptr;
  item* raw = it.get();
  if (form* f = p.as_form()) {
    raw->owner = f;
    f->items.push_back(std::move(it));
    if (visited) f->visit.push_back(raw);
    f->laid_out = false;
  } else if (item* rg = p.as_region()) {
    // A cell belongs to its region's form as well, but visited has no effect here: the cell is
    // kept in the region's list and stays out of the form's visit list.
    raw->owner = rg->owner;
    raw->region = rg;
    rg->cells.push_back(std::move(it));
    if (rg->owner) rg->owner->laid_out = false;
  } else if (window* w = p.as_window()) {
    raw->on_window = w;
    w->items.push_back(std::move(it));
  }
  track(raw, obj::item);
  if (raw->on_window) draw_window_item(*raw->on_window, *raw);
  return raw;
}

// Item positions stay within 16 bits, as the library stores them, so that no edge or cell
// computed from one can overflow.
bool place_ok(int row, int col) {
  constexpr int limit = 32767;
  return row >= -limit && row <= limit && col >= -limit && col <= limit;
}

bool parent_ok(item_parent p) {
  if (p.as_form()) return alive(p.as_form(), obj::form);
  if (p.as_region()) return alive(p.as_region(), obj::item) && p.as_region()->kind == item_kind::region;
  if (p.as_window()) return alive(p.as_window(), obj::window);
  return false;
}

// Takes the item out of the kit's records, cells first, without freeing it; the memory stays until
// the list that owns the item lets go.
void untrack_item(item& it) {
  for (auto& c : it.cells) untrack_item(*c);
  if (it.list) {
    untrack(it.list.get());
    remove_kit_window(it.list->win);
  }
  untrack(&it);
  release(item_cost);
}

// Gives each value a place, in creation order, in one of two stores: the record or the form's
// private one. A text of length 10, an int and a long in the record lie at 0, 11 and 13 and make a
// record of 17 bytes. Changing the order or the sizes here changes the record that callers
// exchange with the form.
void layout(form& f) {
  std::size_t rec = 0, priv = 0;
  for (auto& up : f.items) {
    item& it = *up;
    bool valued = it.kind == item_kind::field || it.kind == item_kind::textarea || it.kind == item_kind::region;
    if (!valued) continue;
    if (it.kind == item_kind::region) {
      std::size_t row = 0;
      for (auto& c : it.cells) {
        // Options of a group share the place of the first. That one comes earlier in the list, as
        // item_link_group demands, so its offset is set by now.
        if (c->group_first && c->group_first != c.get()) {
          c->offset = c->group_first->offset;
          continue;
        }
        // Counted from the start of a row; place_of adds the region's offset and the rows before.
        c->offset = row;
        c->size = value_size(*c);
        c->in_record = true;
        row += c->size;
      }
      // The extra bytes end each row: cells of 11 and 4 bytes with 3 extra make rows of 18, and 10
      // rows take 180.
      row += static_cast<std::size_t>(std::max(0, it.extra_bytes));
      it.row_size = row;
      it.size = row * static_cast<std::size_t>(std::max(0, it.row_count));
      // Bit 0x40 keeps the region out of the record and puts its rows in the private store.
      it.in_record = (it.region_options & 0x40) == 0;
      it.offset = it.in_record ? rec : priv;
      (it.in_record ? rec : priv) += it.size;
      continue;
    }
    if (it.group_first && it.group_first != &it) continue;  // shares the group's place
    it.size = value_size(it);
    it.in_record = (it.flags & field_flag_no_place) == 0;
    it.offset = it.in_record ? rec : priv;
    (it.in_record ? rec : priv) += it.size;
  }
  // Group members copy their place in a second pass, once the first has handed out the offsets.
  for (auto& up : f.items)
    if (up->group_first && up->group_first != up.get()) {
      up->in_record = up->group_first->in_record;
      up->offset = up->group_first->offset;
    }
  f.record_size = rec;
  f.private_size = priv;
  // Laying out again zeroes both stores, so values the form held itself do not outlive a change of
  // its items.
  f.own_store.assign(rec, 0);
  f.private_store.assign(priv, 0);
  f.laid_out = true;
}

}  // namespace

// Undoes the links to the form before its memory goes. Children go first, and the steps up to the
// last line need f whole. It does not ask whether the form runs; form_free does that.
void destroy_form(form* f) {
  Kit* k = kit();
  if (!k || !alive(f, obj::form)) return;
  // Each child takes itself out of f->owned as it goes: walk a copy.
  const std::vector<form*> children = f->owned;
  for (form* child : children)
    if (alive(child, obj::form) && child->owner == f) destroy_form(child);
  if (f->owner && alive(f->owner, obj::form)) {
    auto& o = f->owner->owned;
    o.erase(std::remove(o.begin(), o.end(), f), o.end());
  }
  // The callback still finds the form and its windows in place. It is moved out first, so setting
  // on_free anew during the call cannot destroy the function that is running.
  if (f->on_free) {
    auto fn = std::move(f->on_free);
    f->on_free = nullptr;
    fn();
  }
  for (auto& it : f->items) untrack_item(*it);
  // Items of other forms may have this one as their target and would keep a dangling pointer.
  for (auto& other : k->forms)
    for (auto& it : other->items)
      if (it->target == f) it->target = nullptr;
  if (k->cursor_form == f) k->cursor_form = nullptr;
  window* w = f->win;
  window* in = f->inner;
  // The owner links are cut before the windows go, in the same order as when form_create backs
  // out.
  w->owner = nullptr;
  in->owner = nullptr;
  win_remove(in);
  win_remove(w);
  untrack(f);
  // Gives back both charges: the fixed one of form_create and the one form_alloc_buffers took for
  // the stores.
  release(form_cost + f->storage_charged);
  k->forms.erase(std::remove_if(k->forms.begin(), k->forms.end(), [&](auto& p) { return p.get() == f; }), k->forms.end());
}

// A form has two windows: the outer one at the given place and an inner one that starts as a
// single cell. A virtual size takes effect when both its counts are above 0. A failure at a later
// step undoes the earlier ones before null is returned.
form* form_create(form_kind kind, int row, int col, int rows, int cols, std::uint8_t attr,
                  const border_chars* border, int virtual_rows, int virtual_cols) {
  Kit* k = kit();
  if (!k) {
    fail(ke_not_started);
    return nullptr;
  }
  if (kind != form_kind::data && kind != form_kind::menu) {
    fail(ke_argument);
    return nullptr;
  }
  window* w = win_define(row, col, rows, cols, attr, border);
  if (!w) return nullptr;
  window* in = win_define(0, 0, 1, 1, attr, nullptr);
  // With no inner window the charge is not tried, and a refused one needs no release; the buffer
  // failure below comes after a charge and has to give it back.
  if (!in || !charge(form_cost)) {
    if (in) win_remove(in);
    win_remove(w);
    return nullptr;
  }
  auto f = std::make_unique<form>();
  f->kind = kind;
  f->win = w;
  f->inner = in;
  f->help = kind == form_kind::menu ? "*MENU HELP" : "*DATA HELP";
  form* p = f.get();
  w->owner = p;
  in->owner = p;
  if (virtual_rows > 0 && virtual_cols > 0) {
    screen_buffer* b = screen_buffer_new(virtual_rows, virtual_cols, attr);
    if (!b) {
      w->owner = in->owner = nullptr;
      win_remove(in);
      win_remove(w);
      release(form_cost);
      return nullptr;
    }
    win_attach_buffer(w, b);
    p->virt_rows = virtual_rows;
    p->virt_cols = virtual_cols;
  }
  k->forms.push_back(std::move(f));
  track(p, obj::form);
  return p;
}

form_kind form_kind_of(const form* f) { return alive(f, obj::form) ? f->kind : form_kind::data; }
window* form_window(form* f) { return live_form(f) ? f->win : nullptr; }
window* form_inner_window(form* f) { return live_form(f) ? f->inner : nullptr; }
int form_set_viewport(form* f, int rows, int cols) { return live_form(f) ? win_set_viewport(f->win, rows, cols) : 0; }

int form_set_name(form* f, std::string_view name) {
  if (!live_form(f)) return 0;
  f->name = cut(name, 80);
  return 1;
}
std::string_view form_name(const form* f) { return alive(f, obj::form) ? std::string_view(f->name) : std::string_view(); }

// Names need not be unique: the first form in creation order wins. An empty name finds nothing,
// even when there are unnamed forms.
form* form_find(std::string_view name) {
  Kit* k = kit();
  if (!k || name.empty()) return nullptr;
  for (auto& f : k->forms)
    if (f->name == name) return f.get();
  return nullptr;
}

int form_set_help(form* f, std::string_view keyword) {
  if (!live_form(f)) return 0;
  f->help = cut(keyword);
  return 1;
}
std::string_view form_help(const form* f) { return alive(f, obj::form) ? std::string_view(f->help) : std::string_view(); }
int form_set_flags(form* f, std::uint32_t flags) {
  if (!live_form(f)) return 0;
  f->flags = flags;
  return 1;
}
std::uint32_t form_flags(const form* f) { return alive(f, obj::form) ? f->flags : 0; }
int form_set_values(form* f, int menu_value, int form_value) {
  if (!live_form(f)) return 0;
  f->menu_value = menu_value;
  f->form_value = form_value;
  return 1;
}
int form_value(const form* f) { return alive(f, obj::form) ? f->form_value : 0; }
int form_menu_value(const form* f) { return alive(f, obj::form) ? f->menu_value : 0; }
int form_set_links(form* f, std::string_view previous, std::string_view next) {
  if (!live_form(f)) return 0;
  // Just the names are kept here. linked goes false, while prev and next still hold the forms they
  // had.
  f->prev_name = cut(previous, 80);
  f->next_name = cut(next, 80);
  f->linked = false;
  return 1;
}
// The neighbour may have been freed since it was linked, so its pointer is tested before it is
// handed out.
form* form_previous(const form* f) { return alive(f, obj::form) && alive(f->prev, obj::form) ? f->prev : nullptr; }
form* form_next(const form* f) { return alive(f, obj::form) && alive(f->next, obj::form) ? f->next : nullptr; }

int form_set_function_name(form* f, int slot, std::string_view name) {
  return live_form(f) ? set_slot(f->fn_names, slot, cut(name, 80)) : 0;
}
std::string_view form_function_name(const form* f, int slot) {
  return alive(f, obj::form) ? slot_name(f->fn_names, slot) : std::string_view();
}
// The window numbers cross over: slot 4 is the window's function 1 and slot 5 its function 0.
int form_set_function(form* f, int slot, kit_function fn) {
  if (!live_form(f)) return 0;
  // Slots 4 and 5 are the window's.
  if (slot == 4) return win_set_function(f->win, 1, fn);
  if (slot == 5) return win_set_function(f->win, 0, fn);
  return set_slot(f->fns, slot, fn);
}
int form_set_owner(form* child, form* owner) {
  if (!live_form(child) || !live_form(owner) || child == owner) return fail(ke_argument);
  // Walks up from the new owner: if A owns B, making A a child of B is refused. busy and
  // destroy_form go down through owned and would not end on a loop.
  for (form* o = owner; o; o = o->owner)
    if (o == child) return fail(ke_argument);  // no cycles
  // Leaving the old owner first also keeps a repeated call from listing the child twice.
  if (child->owner) {
    auto& o = child->owner->owned;
    o.erase(std::remove(o.begin(), o.end(), child), o.end());
  }
  child->owner = owner;
  owner->owned.push_back(child);
  return 1;
}
int form_set_check_char(form* m, std::uint8_t ch) {
  if (!live_form(m)) return 0;
  m->check_char = ch;
  return 1;
}
std::uint8_t form_check_char(const form* m) {
  if (!alive(m, obj::form)) return 0;
  return m->check_char ? m->check_char : 251;
}
int form_on_free(form* f, std::function<void()> fn) {
  if (!live_form(f)) return 0;
  f->on_free = std::move(fn);
  return 1;
}

// Lays the form out afresh even when nothing changed, which clears its stored values.
int form_alloc_buffers(form* f) {
  if (!live_form(f)) return 0;
  layout(*f);
  // The storage is charged once, at its present size.
  release(f->storage_charged);
  // Zeroed before the new charge, so that after a refusal destroy_form does not release the old
  // amount a second time.
  f->storage_charged = 0;
  if (!charge(f->record_size + f->private_size)) return 0;
  f->storage_charged = f->record_size + f->private_size;
  return 1;
}

std::size_t form_record_size(form* f) {
  if (!live_form(f)) return 0;
  if (!f->laid_out) layout(*f);
  return f->record_size;
}

int bind_record_buffer(form* f, std::span<std::uint8_t> buffer) {
  if (!live_form(f)) return 0;
  // record_size is out of date until the layout is done, and the buffer is measured against it. A
  // longer buffer is accepted.
  if (!f->laid_out) layout(*f);
  if (buffer.size() < f->record_size) return fail(ke_buffer);
  f->bound = buffer;
  f->has_bound = true;
  return 1;
}

int bind_memfiles(form* f, memory_file* choices) {
  if (!live_form(f)) return 0;
  f->choices = choices;
  return 1;
}

namespace {
// A form that runs, or owns a sub-menu that runs, cannot go.
bool busy(const form& f) {
  if (f.running) return true;
  for (const form* child : f.owned)
    if (alive(child, obj::form) && child->owner == &f && busy(*child)) return true;
  return false;
}
}  // namespace

// Refuses while the form or one below it runs, as destroy_form takes the children along. The form
// is taken down before it is destroyed, and compose comes last, when its windows are gone.
int form_free(form* f) {
  if (!live_form(f)) return 0;
  if (busy(*f)) return fail(ke_argument);
  form_down(f);
  destroy_form(f);
  compose();
  return 1;
}

// --- items -----------------------------------------------------------------------------

item* item_create_text(item_parent p, int row, int col, std::string_view text, std::uint8_t attr) {
  // The comma records the failure and still returns null, as fail's own result is no pointer; the
  // create functions below do the same.
  if (!parent_ok(p) || !place_ok(row, col)) return fail(ke_argument), nullptr;
  auto it = std::make_unique<item>();
  it->kind = item_kind::text;
  it->row = row;
  it->col = col;
  it->text = cut(text, 256);
  it->attr = attr;
  it->cols = static_cast<int>(it->text.size());
  return adopt(p, std::move(it), false);
}

item* item_create_line(item_parent p, int row, int col, int length, int code, std::uint8_t attr, const border_chars* border) {
  if (!parent_ok(p) || !place_ok(row, col) || length < 1 || length > 1000) return fail(ke_argument), nullptr;
  auto it = std::make_unique<item>();
  it->kind = item_kind::line;
  it->row = row;
  it->col = col;
  it->line_code = code;
  // The low three bits choose the direction: 6 runs down, other values run across. Code 14 is
  // vertical too, as 14 & 7 is 6.
  bool vertical = (code & 7) == 6;
  it->rows = vertical ? length : 1;
  it->cols = vertical ? 1 : length;
  it->attr = attr;
  it->has_border = border != nullptr;
  // Without a border the characters come from style 1; has_border still tells that none was given.
  it->border = border ? *border : *border_style(1);
  return adopt(p, std::move(it), false);
}

item* item_create_box(item_parent p, int top, int left, int rows, int cols, std::uint8_t attr, const border_chars* border) {
  if (!parent_ok(p) || !place_ok(top, left) || rows < 1 || cols < 1 || rows > 1000 || cols > 1000)
    return fail(ke_argument), nullptr;
  auto it = std::make_unique<item>();
  it->kind = item_kind::box;
  it->row = top;
  it->col = left;
  it->rows = rows;
  it->cols = cols;
  it->attr = attr;
  it->has_border = border != nullptr;
  if (border) it->border = *border;
  return adopt(p, std::move(it), false);
}

item* item_create_region(form* f, int top, int left, int rows_shown, int cols_shown, std::uint8_t attr,
                         const border_chars* border, int row_count) {
  if (!live_form(f)) return nullptr;
  if (f->kind != form_kind::data || !place_ok(top, left) || rows_shown < 1 || cols_shown < 1 || row_count < 1 ||
      row_count > 32767 || rows_shown > 1000 || cols_shown > 1000)
    return fail(ke_argument), nullptr;
  auto it = std::make_unique<item>();
  it->kind = item_kind::region;
  it->row = top;
  it->col = left;
  it->rows = rows_shown;
  it->cols = cols_shown;
  it->rows_shown = rows_shown;
  it->cols_shown = cols_shown;
  // layout sizes the store by row_count, not by what is on the screen: 5 rows shown of 200 still
  // take 200 rows of storage.
  it->row_count = row_count;
  it->attr = it->a1 = attr;
  it->has_border = border != nullptr;
  if (border) it->border = *border;
  it->help = "*SCROLL HELP";
  return adopt(f, std::move(it), true);
}

int region_set_layout(item* rg, int options, int extra_bytes) {
  if (!live_item(rg) || rg->kind != item_kind::region || extra_bytes < 0 || extra_bytes > 32767) return fail(ke_argument);
  rg->region_options = options;
  rg->extra_bytes = extra_bytes;
  // Both values can shift the places of items behind the region, so the layout must be redone.
  if (rg->owner) rg->owner->laid_out = false;
  return 1;
}

item* item_create_textarea(form* f, int top, int left, int rows, int cols, int text_lines, int line_width) {
  if (!live_form(f)) return nullptr;
  if (!place_ok(top, left) || rows < 1 || cols < 1 || text_lines < 1 || line_width < 1 || text_lines > 1000 ||
      line_width > 1000)
    return fail(ke_argument), nullptr;
  auto it = std::make_unique<item>();
  it->kind = item_kind::textarea;
  it->row = top;
  it->col = left;
  it->rows = rows;
  it->cols = cols;
  // The text may be larger than its box on the screen. With both limits at 1000 it takes up to
  // 1000 * 1001 bytes.
  it->text_lines = text_lines;
  it->line_width = line_width;
  it->type = ft_text;
  return adopt(f, std::move(it), true);
}

// Fields go on data forms and in regions; a window or a menu form is refused. A cell needs no form
// check of its own, as item_create_region accepts data forms only.
item* item_create_field(item_parent p, int row, int col, std::string_view picture, int type) {
  if (!parent_ok(p) || p.as_window() || !place_ok(row, col)) return fail(ke_argument), nullptr;
  bool known = type == ft_text || type == ft_char || type == ft_int || type == ft_long || type == ft_real ||
               type == ft_byte || type == ft_date || type == ft_time || type == ft_option;
  if (!known) return fail(ke_argument), nullptr;
  if (p.as_form() && p.as_form()->kind != form_kind::data) return fail(ke_argument), nullptr;
  auto it = std::make_unique<item>();
  it->kind = item_kind::field;
  it->row = row;
  it->col = col;
  it->type = type;
  it->picture = cut(picture, 256);
  picture_layout lay = layout_picture(it->picture, 1);
  // Length counts input positions and width the characters shown: 6 inputs among 8 shown give 6
  // and 8. Both are at least 1, even when the picture yields none.
  it->length = std::max<int>(1, static_cast<int>(lay.inputs.size()));
  it->width = std::max<int>(1, static_cast<int>(lay.shown.size()));
  it->cols = it->width;
  return adopt(p, std::move(it), p.as_form() != nullptr);
}

item* item_create_action_item(form* f, int row, int col, std::string_view text) {
  if (!live_form(f)) return nullptr;
  if (!place_ok(row, col)) return fail(ke_argument), nullptr;
  auto it = std::make_unique<item>();
  it->kind = item_kind::action;
  it->type = ft_action;
  it->row = row;
  it->col = col;
  it->text = cut(text, 256);
  it->cols = it->width = static_cast<int>(it->text.size());
  it->action = "FORMCALL";
  return adopt(f, std::move(it), true);
}

item* item_create_menu_item(form* m, int row, int col, std::string_view text) {
  if (!live_form(m)) return nullptr;
  if (m->kind != form_kind::menu || !place_ok(row, col)) return fail(ke_argument), nullptr;
  auto it = std::make_unique<item>();
  it->kind = item_kind::menu_item;
  it->type = ft_menu_item;
  it->row = row;
  it->col = col;
  it->text = cut(text, 256);
  it->cols = it->width = static_cast<int>(it->text.size());
  return adopt(m, std::move(it), true);
}

// Makes the option fields from first to last one group; items of other kinds in between are left
// alone. Both ends must be in the same list, in creation order. Three options then take one byte
// of the record instead of three.
int item_link_group(item* first, item* last) {
  if (!live_item(first) || !live_item(last) || !first->owner || first->owner != last->owner ||
      first->region != last->region)
    return fail(ke_argument);
  std::vector<std::unique_ptr<item>>& list = first->region ? first->region->cells : first->owner->items;
  auto a = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == first; });
  auto b = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == last; });
  if (a == list.end() || b == list.end() || b < a) return fail(ke_argument);
  for (auto i = a; i <= b; ++i)
    if ((*i)->kind == item_kind::field && (*i)->type == ft_option) {
      (*i)->group_first = first;
      (*i)->group_last = last;
    }
  first->owner->laid_out = false;
  return 1;
}

item_kind item_kind_of(const item* it) { return alive(it, obj::item) ? it->kind : item_kind::text; }
int field_type_of(const item* it) { return alive(it, obj::item) ? it->type : -1; }

// Longer texts are cut to the limit, not refused. None of these members enters into a value's
// size, so the layout stays good.
#define QV_ITEM_TEXT_SETTER(fn, member, limit)        \
  int fn(item* it, std::string_view v) {              \
    if (!live_item(it)) return 0;                     \
    it->member = cut(v, limit);                       \
    return 1;                                         \
  }
QV_ITEM_TEXT_SETTER(item_set_name, name, 80)
QV_ITEM_TEXT_SETTER(item_set_help, help, 512)
QV_ITEM_TEXT_SETTER(item_set_note, note, 256)
QV_ITEM_TEXT_SETTER(item_set_format, format, 64)
QV_ITEM_TEXT_SETTER(item_set_action, action, 80)
QV_ITEM_TEXT_SETTER(item_set_target_name, target_name, 80)
#undef QV_ITEM_TEXT_SETTER

std::string_view item_name(const item* it) { return alive(it, obj::item) ? std::string_view(it->name) : std::string_view(); }
std::string_view item_help(const item* it) { return alive(it, obj::item) ? std::string_view(it->help) : std::string_view(); }
std::string_view item_action(const item* it) { return alive(it, obj::item) ? std::string_view(it->action) : std::string_view(); }
std::string_view item_target_name(const item* it) {
  return alive(it, obj::item) ? std::string_view(it->target_name) : std::string_view();
}

int item_set_flags(item* it, std::uint32_t flags) {
  if (!live_item(it)) return 0;
  it->flags = flags;
  // field_flag_no_place moves a value between the record and the private store, which shifts what
  // lies behind it.
  if (it->owner) it->owner->laid_out = false;
  return 1;
}
std::uint32_t item_flags(const item* it) { return alive(it, obj::item) ? it->flags : 0; }
int item_set_attrs(item* it, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3) {
  if (!live_item(it)) return 0;
  it->a1 = a1;
  it->a2 = a2;
  it->a3 = a3;
  // Texts, lines and boxes keep the attribute they were created with.
  if (it->kind != item_kind::text && it->kind != item_kind::line && it->kind != item_kind::box) it->attr = a1;
  return 1;
}
int item_set_group(item* it, int group) {
  if (!live_item(it)) return 0;
  it->group = group;
  return 1;
}
int item_group(const item* it) { return alive(it, obj::item) ? it->group : -1; }
int item_set_label(item* field, item* label) {
  if (!live_item(field) || (label && !alive(label, obj::item))) return fail(ke_argument);
  field->label = label;
  return 1;
}
int item_set_chars(item* it, std::uint8_t c1, std::uint8_t c2) {
  if (!live_item(it)) return 0;
  it->c1 = c1;
  it->c2 = c2;
  return 1;
}
int item_set_menu_bytes(item* it, std::uint8_t b1, std::uint8_t b2) {
  if (!live_item(it)) return 0;
  it->mb1 = b1;
  it->mb2 = b2;
  // checked follows the second byte, so a later call with b2 at 0 clears it.
  it->checked = b2 != 0;
  return 1;
}
int item_set_target(item* it, form* target) {
  if (!live_item(it) || (target && !alive(target, obj::form))) return fail(ke_argument);
  it->target = target;
  return 1;
}
form* item_target(const item* it) { return alive(it, obj::item) && alive(it->target, obj::form) ? it->target : nullptr; }
int item_set_load_target(item* it, bool on) {
  if (!live_item(it)) return 0;
  it->load_target = on;
  return 1;
}
bool item_load_target(const item* it) { return alive(it, obj::item) && it->load_target; }
bool item_checked(const item* it) { return alive(it, obj::item) && it->checked; }

int item_set_function_name(item* it, int slot, std::string_view name) {
  return live_item(it) ? set_slot(it->fn_names, slot, cut(name, 80)) : 0;
}
std::string_view item_function_name(const item* it, int slot) {
  return alive(it, obj::item) ? slot_name(it->fn_names, slot) : std::string_view();
}
int item_set_function(item* it, int slot, kit_function fn) { return live_item(it) ? set_slot(it->fns, slot, fn) : 0; }

int field_set_length(item* f, int length) {
  if (!live_item(f) || length < 1 || length > 4096) return fail(ke_argument);
  // Sets the stored length and leaves the width on screen as it was. A text field's size in the
  // record follows length, hence the new layout.
  f->length = length;
  if (f->owner) f->owner->laid_out = false;
  return 1;
}
int field_length(const item* f) { return alive(f, obj::item) ? f->length : 0; }

int field_set_range(item* f, std::string_view low, std::string_view high) {
  if (!live_item(f)) return 0;
  // Built aside and copied in at the end, so a bound that does not convert leaves the old range in
  // force.
  range_spec r;
  r.set = true;
  r.lo_text = cut(low, 82);
  r.hi_text = cut(high, 82);
  bool textual = f->type == ft_text || f->type == ft_char || f->type == ft_option || f->kind == item_kind::textarea;
  if (!textual) {
    r.numeric = true;
    auto convert = [&](std::string_view t, double& v) {
      // Dates and times are read through the field's format, so that has to be set before the
      // range. With the default picture a bound looks like 03/15/24.
      if (f->type == ft_date || f->type == ft_time) return date_time_value(*f, t, v);
      std::string s(t);
      char* end = nullptr;
      // strtod skips leading blanks itself, and the loop below allows trailing ones: "10 "
      // converts, "10x" and an empty text do not.
      v = std::strtod(s.c_str(), &end);
      while (end && *end == ' ') ++end;
      return end != s.c_str() && end && *end == 0;
    };
    if (!convert(low, r.lo) || !convert(high, r.hi)) return fail(ke_argument);
  }
  f->range = r;
  return 1;
}

std::string field_strip_picture(std::string_view picture, std::string_view text) {
  return strip_picture(layout_picture(picture, static_cast<int>(text.size())), text);
}

int field_set_extension(item* f, int v1, int v2, int b3, int b4, std::string_view t1, std::string_view t2) {
  if (!live_item(f) || v1 < 0 || v2 < 0 || v1 + v2 + 1 > 1000) return fail(ke_argument);
  f->extension = field_extension{v1, v2, b3, b4, cut(t1, 82), cut(t2, 82)};
  // With v1 at 20 and v2 at 10 the width is 31. length is untouched, so the record keeps its
  // layout.
  f->width = v1 + v2 + 1;
  f->cols = f->width;
  return 1;
}

int field_positions(const item* f) {
  if (!alive(f, obj::item)) return 0;
  return static_cast<int>(field_layout(*f).inputs.size());
}

choice_list* choice_list_create(item* field, int row, int col, int rows, int cols, const border_chars* border,
                                std::string_view keyword) {
  if (!live_item(field) || field->kind != item_kind::field) return fail(ke_argument), nullptr;
  // The new window comes first: if it cannot be made, the field keeps the list it had.
  window* w = win_define(row, col, rows, cols, field->owner ? field->owner->win->attr : 0x07, border);
  if (!w) return nullptr;
  w->kit_owned = true;
  auto l = std::make_unique<choice_list>();
  l->field = field;
  l->win = w;
  l->keyword = cut(keyword, 82);
  l->width = field->width;
  // The old list must leave the kit's records and give up its window before the assignment below
  // destroys it.
  if (field->list) {
    untrack(field->list.get());
    remove_kit_window(field->list->win);
  }
  choice_list* p = l.get();
  field->list = std::move(l);
  track(p, obj::list);
  return p;
}

window* choice_list_window(choice_list* l) { return alive(l, obj::list) ? l->win : nullptr; }
int choice_list_set(choice_list* l, int width, std::string_view help, int list_value, int list_count, int list_byte) {
  if (!alive(l, obj::list) || width < 0) return fail(ke_argument);
  l->width = width;
  l->help = cut(help, 82);
  l->value = list_value;
  l->count = list_count;
  l->byte = list_byte;
  return 1;
}
choice_list* field_choice_list(const item* f) { return alive(f, obj::item) ? f->list.get() : nullptr; }

}  // namespace qv::kit
