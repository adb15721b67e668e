// The kit's objects and its one state object, shared by the kit's sources (not part of the
// public interface).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/tick_clock.h"
#include "platform/kit/kit.h"
#include "platform/textscreen/renderer.h"
#include "platform/textscreen/terminal.h"
#include "platform/textscreen/text_page.h"

namespace qv::kit {

struct cell_grid {
  int rows = 0;
  int cols = 0;
  std::vector<ts::Cell> cells;
  void reset(int r, int c, ts::Cell fill) {
    rows = r;
    cols = c;
    cells.assign(static_cast<std::size_t>(r * c), fill);
  }
  bool inside(int r, int c) const { return r >= 0 && r < rows && c >= 0 && c < cols; }
  ts::Cell get(int r, int c) const { return inside(r, c) ? cells[static_cast<std::size_t>(r * cols + c)] : ts::Cell{' ', 0x07}; }
  void put(int r, int c, ts::Cell v) {
    if (inside(r, c)) cells[static_cast<std::size_t>(r * cols + c)] = v;
  }
};

struct shadow_strip {
  int side = 0;  // 0 bottom, 1 right, 2 left, 3 top
  bool write_char = false;
  std::uint8_t ch = 0;
  std::uint8_t attr = 0;
  int offset = 0;
  int length = -1;
  int thickness = 0;
};

struct screen_buffer {
  cell_grid grid;
  std::uint8_t attr = 0x07;
  window* owner = nullptr;
};

struct window {
  int row = 0, col = 0, rows = 1, cols = 1;
  std::uint8_t attr = 0x07, border_attr = 0x07, title_attr = 0x07;
  bool has_border = false;
  border_chars border{};
  std::string title;
  int title_place = 1;
  int margin_top = 0, margin_bottom = 0, margin_left = 0, margin_right = 0;
  cell_grid own;
  screen_buffer* buffer = nullptr;
  int view_rows = 0, view_cols = 0;  // 0: the whole inner area
  int view_r = 0, view_c = 0;
  int cur_r = 0, cur_c = 0;
  std::vector<shadow_strip> shadow;
  std::uint16_t options[2] = {0, 0};
  int style = 0, display_variant = 0, hide_variant = 0;
  std::array<kit_function, 2> fns{};
  std::array<std::string, 2> fn_names;
  std::vector<std::uint8_t> attr_table;
  std::optional<cell_grid> image;
  form* owner = nullptr;  // the form whose window this is
  bool kit_owned = false;  // the help window or a choice list's: only the kit removes it
  std::size_t charged = 0;  // taken from the kit's budget
  std::vector<std::unique_ptr<item>> items;  // texts, lines and boxes placed on a bare window

  cell_grid& content() { return buffer ? buffer->grid : own; }
  const cell_grid& content() const { return buffer ? buffer->grid : own; }
  int border_width() const { return has_border ? 1 : 0; }
  int inner_rows() const { return rows - 2 * border_width() - margin_top - margin_bottom; }
  int inner_cols() const { return cols - 2 * border_width() - margin_left - margin_right; }
  int shown_rows() const;
  int shown_cols() const;
  std::uint8_t map(std::uint8_t a) const { return a < attr_table.size() ? attr_table[a] : a; }
};

struct list_view;

struct choice_list {
  item* field = nullptr;
  window* win = nullptr;
  std::string keyword;
  std::string help;
  int width = 0, value = 0, count = 0, byte = 0;
};

struct range_spec {
  bool set = false;
  bool numeric = false;
  std::string lo_text, hi_text;
  double lo = 0, hi = 0;
};

struct field_extension {
  int v1 = 0, v2 = 0, b3 = 0, b4 = 0;
  std::string t1, t2;
};

struct item {
  item_kind kind = item_kind::text;
  form* owner = nullptr;      // the form (cells: the region's form)
  window* on_window = nullptr;  // items of a bare window
  item* region = nullptr;     // the region of a cell
  int row = 0, col = 0, rows = 1, cols = 1;
  int line_code = 4;
  std::uint8_t attr = 0;
  std::string text;
  bool has_border = false;
  border_chars border{};
  int group = -1;

  // Fields and other visited items.
  int type = ft_text;
  std::string picture;
  int length = 0;
  int width = 0;
  std::uint8_t a1 = 0, a2 = 0, a3 = 0;
  std::uint32_t flags = 0;
  std::uint32_t kit_flags = 0;
  std::string name, help, note, format;
  std::array<std::string, 5> fn_names;
  std::array<kit_function, 5> fns{};
  std::uint8_t c1 = 0, c2 = 0, mb1 = 0, mb2 = 0;
  std::string action, target_name;
  form* target = nullptr;
  bool load_target = false;
  bool checked = false;
  item* label = nullptr;
  range_spec range;
  std::optional<field_extension> extension;
  std::unique_ptr<choice_list> list;
  item* group_first = nullptr;  // option buttons: the group's first button
  item* group_last = nullptr;

  // Place in the storage: in the record buffer or in the form's private store.
  bool in_record = true;
  std::size_t offset = 0;  // region cells: within the row
  std::size_t size = 0;

  // Regions.
  int rows_shown = 0, cols_shown = 0, row_count = 0;
  int region_options = 0, extra_bytes = 0;
  std::size_t row_size = 0;
  std::vector<std::unique_ptr<item>> cells;
  int top_row = 0, cur_row = 0, cur_col = 0;

  // Text areas.
  int text_lines = 0, line_width = 0;
  int ta_line = 0, ta_col = 0, ta_top = 0, ta_left = 0;  // cursor line and column, view origin
};

struct position {
  int item = -1;
  int row = 0;
  int col = 0;
  friend bool operator==(const position&, const position&) = default;
};

// The entry in progress in the current field.
struct edit_state {
  item* field = nullptr;
  std::string value;  // one character per input position
  int cursor = 0;
  bool insert = false;
};

struct form {
  form_kind kind = form_kind::data;
  std::string name, help;
  std::uint32_t flags = 0;
  int menu_value = 0, form_value = 0;
  window* win = nullptr;
  window* inner = nullptr;
  bool inner_placed = false;
  int virt_rows = 0, virt_cols = 0;
  std::vector<std::unique_ptr<item>> items;  // creation order
  std::vector<item*> visit;                  // the numbered items
  std::array<std::string, 6> fn_names;
  std::array<kit_function, 4> fns{};
  std::string prev_name, next_name;
  form* prev = nullptr;
  form* next = nullptr;
  bool linked = false;
  form* owner = nullptr;
  std::vector<form*> owned;
  std::uint8_t check_char = 0;
  std::function<void()> on_free;
  memory_file* choices = nullptr;

  // Storage.
  bool laid_out = false;
  std::size_t record_size = 0;
  std::size_t private_size = 0;
  std::vector<std::uint8_t> own_store;
  std::vector<std::uint8_t> private_store;
  std::span<std::uint8_t> bound;
  bool has_bound = false;
  std::size_t storage_charged = 0;  // the budget the storage took

  // Running.
  bool shown = false;
  int running = 0;
  int current = -1;
  event_code event = 0;       // pending
  event_code last_event = 0;
  std::uint32_t kit_flags = 0;
  int in_callback = 0;
  std::optional<position> redirect;
  event_code redirect_event = 0;  // the way a key moved in a region (ev_previous, ev_next), for the moments
  edit_state edit;
  bool list_pending = false;
  form* caller = nullptr;  // the menu that runs this one
  bool left_field = false, left_row = false, left_region = false;
  int stopped_entries = 0;  // entries stopped by their functions since the last key

  std::span<std::uint8_t> record() { return has_bound ? bound : std::span<std::uint8_t>(own_store); }
};

struct event_table {
  std::vector<event_binding> slots;  // used slots, in order
  int capacity = 0;
  event_table* parent = nullptr;
  bool kit_default = false;
};

// A list of text rows shown in a window: a choice list's rows or the help text.
struct list_view {
  std::vector<std::string> rows;
  window* win = nullptr;
  int top = 0;
  int cur = 0;
  bool selectable = true;
  bool one_more = false;  // help: the last row may scroll up to the top
  event_code event = 0;
  choice_list* list = nullptr;
};

enum class obj : std::uint8_t { window, form, item, table, buffer, list };

struct Kit {
  ts::TextPage* page = nullptr;
  std::unique_ptr<ts::TextPage> own_page;
  ts::Renderer* renderer = nullptr;
  ts::KeyInput* keys = nullptr;
  std::unique_ptr<ts::Terminal> terminal;
  TickClock* clock = nullptr;
  std::function<std::tm()> today;
  std::size_t mem_limit = 0;
  std::size_t mem_used = 0;
  int mode = 3;
  int adapter = 16;
  ts::CursorShape start_shape{};

  std::vector<ts::Cell> desktop;
  std::vector<bool> covered;
  std::vector<std::unique_ptr<window>> windows;
  std::vector<window*> stack;  // shown windows, bottom first
  std::vector<std::unique_ptr<screen_buffer>> buffers;
  std::vector<std::unique_ptr<form>> forms;
  std::vector<std::unique_ptr<event_table>> tables;
  std::array<event_table*, 6> in_force{};
  std::array<event_table*, 6> defaults{};
  std::unordered_map<const void*, obj> live;
  std::unordered_map<std::uint8_t*, std::pair<std::unique_ptr<std::uint8_t[]>, std::size_t>> blocks;
  std::optional<key_code> lookahead;

  window* help_win = nullptr;
  memory_file* help_mf = nullptr;
  bool help_other = false;
  list_view* active_view = nullptr;
  form* running_menu = nullptr;  // the innermost menu that runs

  enum class cursor_mode { hidden, free, window, field } cmode = cursor_mode::hidden;
  window* cursor_win = nullptr;
  form* cursor_form = nullptr;
};

// The one kit object (null while the kit is not started).
Kit* kit();
bool alive(const void* p, obj kind);
void track(const void* p, obj kind);
void untrack(const void* p);
// Charges and gives back the kit's memory budget.
bool charge(std::size_t bytes);
void release(std::size_t bytes);
// The kinds of event (kit_types.h): one that keeps the cursor on its item, and one that moves
// it to another (a number, previous, next, first, last).
inline bool is_stay(event_code e) { return e == ev_stay || e == ev_stay_10 || e == ev_keep || e == 32018; }
inline bool is_move(event_code e) { return e < ev_stay || (e >= ev_previous && e <= ev_last); }
// The item number a move event goes to on a form or menu with items to visit.
inline int move_target(const form& f, event_code move) {
  int n = static_cast<int>(f.visit.size());
  int c = std::max(0, f.current);
  if (move == ev_next) return (c + 1) % n;
  if (move == ev_previous) return (c - 1 + n) % n;
  if (move == ev_first) return 0;
  if (move == ev_last) return n - 1;
  return std::clamp(move, 0, n - 1);
}
// The current visited item of a form or menu, or null when there is none.
inline item* current_item(const form& f) {
  if (f.current < 0 || f.current >= static_cast<int>(f.visit.size())) return nullptr;
  return f.visit[static_cast<std::size_t>(f.current)];
}
// Fails an operation: sets kit_error and returns 0.
int fail(int error);
// The object behind a handle an operation was given, or null after failing with ke_argument
// (ke_not_started while the kit is not started).
template <class T>
T* live(const T* p, obj kind) {
  if (!alive(p, kind)) {
    fail(kit() ? ke_argument : ke_not_started);
    return nullptr;
  }
  return const_cast<T*>(p);
}
// Function slots of windows, forms and items: stores into slot `slot`, refused with
// ke_argument when there is no such slot; and reads one, empty when there is none.
template <class T, std::size_t N, class V>
int set_slot(std::array<T, N>& slots, int slot, V&& value) {
  if (slot < 0 || slot >= static_cast<int>(N)) return fail(ke_argument);
  slots[static_cast<std::size_t>(slot)] = std::forward<V>(value);
  return 1;
}
template <std::size_t N>
std::string_view slot_name(const std::array<std::string, N>& names, int slot) {
  if (slot < 0 || slot >= static_cast<int>(N)) return {};
  return names[static_cast<std::size_t>(slot)];
}
// Removes a window that the kit keeps for itself (a choice list's), which win_remove refuses.
int remove_kit_window(window* w);

// Builds the page from the desktop and the shown windows, and shows it.
void compose();
// Draws a form's items into its window (form_draw.cpp).
void draw_form(form& f);
// Draws a shown form again and shows the screen; a form not shown is left alone.
void redraw(form& f);
void draw_item(form& f, item& it);
void draw_window_item(window& w, item& it);
// The record bytes of a field's place (cells: of a row).
std::span<std::uint8_t> place_of(item& field, int row);
// The value of a field as text at its input positions, and storing such a text.
std::string stored_value(item& field, int row);
bool store_value(item& field, int row, std::string_view value, bool& changed);
// The column within the field of its input position `position` (after the last one: just
// past it).
int picture_column(const item& field, int position);
// Screen position of a form content cell (false when not visible).
bool content_to_screen(const window& w, int r, int c, int& sr, int& sc);
// The default tables (events.cpp).
void build_default_tables(Kit& k);
// Destroys a form and everything it owns.
void destroy_form(form* f);
// Calls a kit function with the form's callback bookkeeping.
int call_kit(form* f, kit_function fn, kit_call& c);
// Runs a list view until a key ends it (list_view.cpp).
event_code run_view(list_view& v, kit_table table, form* f);
void draw_view(list_view& v);
// Ensures the form's current position is in view (form_engine.cpp).
void reveal_current(form& f);
// Text areas (textarea.cpp): the editing keys (false: the key is not one of them), the text
// as a validator sees it (lines without trailing blanks, joined by newlines, the empty lines
// at the end left out), and the bytes of one line in the record.
bool textarea_key(form& f, item& ta, key_code key);
std::string textarea_text(item& ta);
std::span<std::uint8_t> textarea_line(item& ta, int line);

}  // namespace qv::kit
