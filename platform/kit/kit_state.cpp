// Start and end of the kit, its object registry and memory budget, the composition of the
// screen from the shown windows, the hardware cursor, keys and the tick clock.
#include "platform/kit/kit_state.h"

#include <algorithm>

#include "platform/textscreen/bios_keys.h"

namespace qv::kit {

namespace {

// The single kit object, null while the kit is not started. Every entry point below tests it, and
// compose() rebuilds the page from the state it holds.
std::unique_ptr<Kit> g_kit;  // the kit object
constexpr std::size_t default_budget = 4u << 20;
constexpr int cells = ts::page_rows * ts::page_cols;

// Completes a start on the devices the kit object was given: 1, or 0 with the object gone.
int start() {
  // Runs with g_kit already set and its page and renderer filled in: the page is read at once, and
  // the compose() at the end presents it.
  Kit& k = *g_kit;
  k.mode = static_cast<int>(k.page->mode());
  k.adapter = static_cast<int>(k.page->adapter());
  k.start_shape = k.page->cursor_shape();
  k.desktop.assign(cells, ts::Cell{});
  k.covered.assign(cells, false);
  // What the page holds at start becomes the desktop, the layer under all windows, so it shows
  // again wherever no window lies.
  for (int r = 0; r < ts::page_rows; ++r)
    for (int c = 0; c < ts::page_cols; ++c) k.desktop[static_cast<std::size_t>(r * ts::page_cols + c)] = k.page->at(r, c);
  build_default_tables(k);
  // The help window: 12 rows at the bottom of the screen (its other place: at the top).
  window* hw = win_define(12, 9, 12, 62, 0x1F, border_style(1));
  if (hw == nullptr) {
    // Dropping the object also closes a terminal it holds, and a later start is accepted again
    // because g_kit is null.
    g_kit.reset();
    return 0;
  }
  win_set_title(hw, " Help ", 0x1F, title_top_centre);
  hw->kit_owned = true;
  k.help_win = hw;
  compose();
  return 1;
}

}  // namespace

Kit* kit() { return g_kit.get(); }

// Looks the address up without dereferencing it, so a pointer to an object that has been destroyed
// can be asked about. The kind must match as well as the address. compose() relies on this for the
// window, form and field the cursor belongs to.
bool alive(const void* p, obj kind) {
  if (!g_kit || p == nullptr) return false;
  auto it = g_kit->live.find(p);
  return it != g_kit->live.end() && it->second == kind;
}
void track(const void* p, obj kind) { g_kit->live[p] = kind; }
// Does nothing once the kit is gone. That matters during g_kit.reset(), which empties the pointer
// before the destructors run.
void untrack(const void* p) {
  if (g_kit) g_kit->live.erase(p);
}

// Only counts bytes; the caller does the allocating and later hands the same figure to release().
// A request that exactly fills the budget still passes. Without a kit it fails and leaves
// kit_error alone.
bool charge(std::size_t bytes) {
  Kit* k = kit();
  if (!k) return false;
  if (k->mem_used + bytes > k->mem_limit) {
    kit_error = ke_memory;
    return false;
  }
  k->mem_used += bytes;
  return true;
}
void release(std::size_t bytes) {
  // Stops at zero, since the count is unsigned and would otherwise wrap to a huge value that
  // blocks every later charge().
  if (Kit* k = kit()) k->mem_used = bytes > k->mem_used ? 0 : k->mem_used - bytes;
}

int fail(int error) {
  kit_error = static_cast<std::int16_t>(error);
  return 0;
}

int kit_startup() {
  if (g_kit) return fail(ke_argument);
  // Opened before the kit object is made, so a failure leaves g_kit null and the next start is not
  // refused.
  auto term = ts::Terminal::open();
  if (!term) return fail(ke_open);
  g_kit = std::make_unique<Kit>();
  g_kit->terminal = std::move(term);
  g_kit->own_page = std::make_unique<ts::TextPage>();
  g_kit->page = g_kit->own_page.get();
  g_kit->renderer = g_kit->terminal.get();
  g_kit->keys = g_kit->terminal.get();
  g_kit->clock = &system_tick_clock();
  g_kit->mem_limit = default_budget;
  return start();
}

int kit_startup(const kit_devices& d) {
  if (g_kit) return fail(ke_argument);
  if (d.renderer == nullptr || d.keys == nullptr) {
    // Renderer and keys come as a pair. One without the other is refused; with neither, the
    // terminal start runs and the other devices given then replace its choices.
    if (d.renderer != nullptr || d.keys != nullptr) return fail(ke_argument);
    if (!kit_startup()) return 0;
    if (d.page) g_kit->page = d.page;
    if (d.clock) g_kit->clock = d.clock;
    if (d.today) g_kit->today = d.today;
    if (d.memory_limit) g_kit->mem_limit = d.memory_limit;
    return 1;
  }
  g_kit = std::make_unique<Kit>();
  if (d.page) {
    g_kit->page = d.page;
  } else {
    g_kit->own_page = std::make_unique<ts::TextPage>();
    g_kit->page = g_kit->own_page.get();
  }
  g_kit->renderer = d.renderer;
  g_kit->keys = d.keys;
  g_kit->clock = d.clock ? d.clock : &system_tick_clock();
  g_kit->today = d.today;
  g_kit->mem_limit = d.memory_limit ? d.memory_limit : default_budget;
  return start();
}

void kit_shutdown() {
  if (!g_kit) return;
  Kit& k = *g_kit;
  // Forms first (they own items and windows), top-level ones only.
  while (!k.forms.empty()) {
    // Each round picks a form without an owner and scans the list afresh, because destroy_form()
    // changes it. The loop ends only because destroyed forms leave k.forms. If every remaining
    // form has an owner, the last one is cut loose and taken instead.
    form* f = nullptr;
    for (auto& p : k.forms)
      if (p->owner == nullptr) f = p.get();
    if (f == nullptr) f = k.forms.back().get();
    f->owner = nullptr;
    destroy_form(f);
  }
  // Comes after the forms are gone, because any compose() would set the cursor shape again. The
  // present() must precede the reset, which releases the terminal.
  k.page->set_cursor_shape(k.start_shape);
  k.renderer->present(*k.page);
  g_kit.reset();  // the terminal, if any, is given back here
}

bool kit_started() { return g_kit != nullptr; }

void screen_restore() {
  Kit* k = kit();
  if (!k) return;  // the terminal, given back, shows the shell's own screen again
  // compose() draws only what is on the stack, so emptying it hides the windows while k->windows
  // keeps them defined.
  k->stack.clear();
  for (auto& w : k->windows)
    if (w->owner) w->owner->shown = false;
  std::fill(k->desktop.begin(), k->desktop.end(), ts::Cell{});
  std::fill(k->covered.begin(), k->covered.end(), false);
  // The page has to be blanked along with the desktop: with no cell marked covered, compose()
  // copies the page into the desktop and would bring the old text back.
  k->page->fill(ts::Cell{});
  compose();
}

int current_video_mode() { return kit() ? kit()->mode : 3; }
int adapter_type() { return kit() ? kit()->adapter : 16; }
int screen_rows() { return ts::page_rows; }
int screen_columns() { return ts::page_cols; }
ts::TextPage* kit_page() { return kit() ? kit()->page : nullptr; }
void screen_refresh() {
  if (kit()) compose();
}

void cursor_get(int& row, int& col) {
  row = col = 0;
  if (Kit* k = kit()) {
    row = k->page->cursor_row();
    col = k->page->cursor_col();
  }
}

void cursor_set(int row, int col) {
  Kit* k = kit();
  if (!k) return;
  // In free mode compose() leaves the position alone; in the other modes it moves the cursor to
  // the window or field. Positions off the page are clamped, so row 30 becomes 24 on 25 rows.
  k->cmode = Kit::cursor_mode::free;
  k->page->set_cursor(std::clamp(row, 0, ts::page_rows - 1), std::clamp(col, 0, ts::page_cols - 1));
  compose();
}

std::uint8_t* mem_get(std::uint16_t bytes) {
  Kit* k = kit();
  if (!k) {
    fail(ke_not_started);
    return nullptr;
  }
  // A request for 0 bytes is served and charged as 1, so it still gets an address of its own that
  // mem_free() can find.
  std::size_t n = bytes ? bytes : 1;
  if (!charge(n)) return nullptr;
  auto block = std::make_unique<std::uint8_t[]>(n);
  // Taken before the move below, which leaves `block` empty. The kit owns the memory from then on,
  // so blocks not freed go with it at shutdown.
  std::uint8_t* p = block.get();
  k->blocks.emplace(p, std::make_pair(std::move(block), n));
  return p;
}

void mem_free(void* block) {
  Kit* k = kit();
  if (!k || block == nullptr) return;
  auto it = k->blocks.find(static_cast<std::uint8_t*>(block));
  if (it == k->blocks.end()) return;
  // The size comes from the map entry, so it must be released before the erase makes `it` invalid.
  release(it->second.second);
  k->blocks.erase(it);
}

key_code key_wait() {
  Kit* k = kit();
  // Esc also stands in for a key when the kit is not started or the input has run out, so a
  // caller's key loop gets an answer instead of hanging.
  if (!k) return kc_esc;
  compose();
  // A key that key_ready() has already taken from the device goes first, which keeps the typing
  // order.
  if (k->lookahead) {
    key_code c = *k->lookahead;
    k->lookahead.reset();
    return c;
  }
  for (;;) {
    if (auto w = k->keys->poll_key()) return ts::kit_key_code(*w);
    // Asked only after a poll found nothing, so keys still queued are delivered before the Esc.
    if (k->keys->exhausted()) return kc_esc;
    k->clock->idle();
  }
}

int key_ready() {
  Kit* k = kit();
  if (!k) return 0;
  if (k->lookahead) return 1;
  compose();
  if (auto w = k->keys->poll_key()) {
    // Polling removes the key from the device, so it is kept here for key_wait(). At most one is
    // held.
    k->lookahead = ts::kit_key_code(*w);
    return 1;
  }
  return 0;
}

std::uint32_t tick_count() { return kit() ? kit()->clock->ticks() : system_tick_clock().ticks(); }

void tick_delay(int ticks) {
  Kit* k = kit();
  if (!k || ticks <= 0) return;
  compose();
  // Elapsed time is measured from this reading on each round, so it does not matter how long one
  // idle() lasts.
  std::uint32_t start = k->clock->ticks();
  while (static_cast<int>(ticks_between(start, k->clock->ticks())) < ticks) k->clock->idle();
}

// --- composition --------------------------------------------------------------------------

int window::shown_rows() const {
  int inner = inner_rows();
  // A view size of 0 or less means the whole inner area. With 10 inner rows, a view of 4 gives 4
  // and a view of 15 gives 10; a negative inner size ends as 0.
  int v = view_rows > 0 ? std::min(view_rows, inner) : inner;
  return std::max(0, v);
}
int window::shown_cols() const {
  int inner = inner_cols();
  int v = view_cols > 0 ? std::min(view_cols, inner) : inner;
  return std::max(0, v);
}

bool content_to_screen(const window& w, int r, int c, int& sr, int& sc) {
  // Scrolling is taken off first: with view_r 5, content row 7 is view row 2, and in a window at
  // row 12 with a border of 1 and no margin it lands on screen row 15. Use sr and sc only when the
  // result is true.
  int vr = r - w.view_r, vc = c - w.view_c;
  if (vr < 0 || vc < 0 || vr >= w.shown_rows() || vc >= w.shown_cols()) return false;
  sr = w.row + w.border_width() + w.margin_top + vr;
  sc = w.col + w.border_width() + w.margin_left + vc;
  return sr >= 0 && sr < ts::page_rows && sc >= 0 && sc < ts::page_cols;
}

namespace {

// The cell of window w at screen position (r, c), which lies inside the window.
ts::Cell window_cell(const window& w, int r, int c) {
  int wr = r - w.row, wc = c - w.col;
  std::uint8_t fill_attr = w.map(w.attr);
  if (w.has_border) {
    bool top = wr == 0, bottom = wr == w.rows - 1, left = wc == 0, right = wc == w.cols - 1;
    if (top || bottom || left || right) {
      std::uint8_t ch;
      // Corners are tested before edges, since a corner cell also counts as top or bottom and left
      // or right.
      if (top && left) ch = w.border.ch[4];
      else if (top && right) ch = w.border.ch[5];
      else if (bottom && right) ch = w.border.ch[6];
      else if (bottom && left) ch = w.border.ch[7];
      else if (top) ch = w.border.ch[0];
      else if (bottom) ch = w.border.ch[1];
      else if (left) ch = w.border.ch[2];
      else ch = w.border.ch[3];
      ts::Cell cell{ch, w.map(w.border_attr)};
      // The title sits on the top or bottom edge.
      if ((top || bottom) && !w.title.empty() && !left && !right) {
        int place = w.title_place;
        if (place < 1 || place > 6) place = 1;
        bool on_top = place <= 3;
        if (on_top == top) {
          // The title keeps clear of both corners and is cut to the span between them. For 62
          // columns and a 6-character title the span is 60: place 2 starts it at column 28, place
          // 3 at column 55.
          int span = w.cols - 2;
          int len = std::min(static_cast<int>(w.title.size()), span);
          int at = 1;
          int h = (place - 1) % 3;
          if (h == 1) at = 1 + (span - len) / 2;
          if (h == 2) at = 1 + span - len;
          if (wc >= at && wc < at + len) cell = ts::Cell{static_cast<std::uint8_t>(w.title[static_cast<std::size_t>(wc - at)]), w.map(w.title_attr)};
        }
      }
      return cell;
    }
  }
  int ir = wr - w.border_width() - w.margin_top;
  int ic = wc - w.border_width() - w.margin_left;
  // Margins and the area beyond a smaller view are blanks in the window's own attribute.
  if (ir < 0 || ic < 0 || ir >= w.shown_rows() || ic >= w.shown_cols()) return ts::Cell{' ', fill_attr};
  ts::Cell cell = w.content().get(w.view_r + ir, w.view_c + ic);
  cell.attr = w.map(cell.attr);
  return cell;
}

bool in_strip(const window& w, const shadow_strip& s, int r, int c) {
  // Without a thickness, side strips are 2 columns wide and the others 1 row high. A negative
  // length means the window's full side. For a window at row 5, column 10, sized 4 by 20, a strip
  // below with offset 2 covers row 9, columns 12 to 31.
  int thick = s.thickness > 0 ? s.thickness : (s.side == 1 || s.side == 2 ? 2 : 1);
  switch (s.side) {
    case 0: {  // below
      int len = s.length >= 0 ? s.length : w.cols;
      int c0 = w.col + s.offset;
      return r >= w.row + w.rows && r < w.row + w.rows + thick && c >= c0 && c < c0 + len;
    }
    case 1: {  // right
      int len = s.length >= 0 ? s.length : w.rows;
      int r0 = w.row + s.offset;
      return c >= w.col + w.cols && c < w.col + w.cols + thick && r >= r0 && r < r0 + len;
    }
    case 2: {  // left
      int len = s.length >= 0 ? s.length : w.rows;
      int r0 = w.row + s.offset;
      return c < w.col && c >= w.col - thick && r >= r0 && r < r0 + len;
    }
    default: {  // above
      int len = s.length >= 0 ? s.length : w.cols;
      int c0 = w.col + s.offset;
      return r < w.row && r >= w.row - thick && c >= c0 && c < c0 + len;
    }
  }
}

}  // namespace

void compose() {
  Kit* k = kit();
  if (!k) return;
  ts::TextPage& page = *k->page;
  // Cells that no window covered last time take what was written to the page meanwhile.
  for (int i = 0; i < cells; ++i)
    if (!k->covered[static_cast<std::size_t>(i)]) k->desktop[static_cast<std::size_t>(i)] = page.at(i / ts::page_cols, i % ts::page_cols);
  // Windows are drawn into a copy, so the desktop keeps what lies beneath them.
  std::vector<ts::Cell> out = k->desktop;
  std::fill(k->covered.begin(), k->covered.end(), false);
  // Drawn in stack order, so a later window overwrites an earlier one and its shadow also falls on
  // those below.
  for (window* w : k->stack) {
    // The built-in shadow needs the option bit and applies only when the window has no strips of
    // its own.
    bool kit_shadow = (w->options[0] & 0x4000) != 0 && w->shadow.empty();
    for (int r = std::max(0, w->row - 2); r < std::min(ts::page_rows, w->row + w->rows + 2); ++r) {
      for (int c = std::max(0, w->col - 2); c < std::min(ts::page_cols, w->col + w->cols + 2); ++c) {
        std::size_t i = static_cast<std::size_t>(r * ts::page_cols + c);
        if (r >= w->row && r < w->row + w->rows && c >= w->col && c < w->col + w->cols) {
          out[i] = window_cell(*w, r, c);
          k->covered[i] = true;
          continue;
        }
        auto shade = [&](const shadow_strip& s) {
          if (!in_strip(*w, s, r, c)) return false;
          // By default only the attribute changes, so the text under a shadow stays readable.
          out[i].attr = s.attr;
          if (s.write_char && s.ch != 0) out[i].ch = s.ch;
          // Shadow cells count as covered too; otherwise the next compose() would take the
          // darkened cell into the desktop and the shadow would outlast its window.
          k->covered[i] = true;
          return true;
        };
        bool done = false;
        for (const shadow_strip& s : w->shadow)
          if (!done) done = shade(s);
        if (!done && kit_shadow) {
          shadow_strip right{1, false, 0, 0x08, 1, -1, 2};
          shadow_strip below{0, false, 0, 0x08, 2, -1, 1};
          if (!shade(right)) shade(below);
        }
      }
    }
  }
  for (int i = 0; i < cells; ++i) page.put(i / ts::page_cols, i % ts::page_cols, out[static_cast<std::size_t>(i)]);

  // The hardware cursor.
  ts::CursorShape shape = k->start_shape;
  // Bit 20h of the start line switches the cursor off. It is cleared here and set again below
  // unless a visible place is found.
  shape.start &= 0x1F;
  bool hidden = true;
  if (k->cmode == Kit::cursor_mode::free) {
    hidden = false;
  } else if (k->cmode == Kit::cursor_mode::window && alive(k->cursor_win, obj::window)) {
    window& w = *k->cursor_win;
    int sr, sc;
    // A window that is off the stack, or whose cursor is scrolled out of view, gets no cursor.
    if (std::find(k->stack.begin(), k->stack.end(), &w) != k->stack.end() && content_to_screen(w, w.cur_r, w.cur_c, sr, sc)) {
      page.set_cursor(sr, sc);
      hidden = false;
    }
  } else if (k->cmode == Kit::cursor_mode::field && alive(k->cursor_form, obj::form)) {
    form& f = *k->cursor_form;
    edit_state& e = f.edit;
    // The field being typed in, or the text area the cursor is in (it has no entry state).
    item* at = e.field && alive(e.field, obj::item) ? e.field : nullptr;
    if (item* cur = current_item(f); !at && f.running && cur && cur->kind == item_kind::textarea) at = cur;
    if (f.shown && at) {
      item& fld = *at;
      int r = fld.row, c = fld.col;
      if (fld.kind == item_kind::textarea) {
        r = fld.row + fld.ta_line - fld.ta_top;
        c = fld.col + fld.ta_col - fld.ta_left;
      } else {
        if (fld.region) {
          // A region's cell takes its row from the region's current row, less the scrolled-off
          // rows, and not from the item itself.
          r = fld.region->row + fld.region->cur_row - fld.region->top_row;
          c = fld.region->col + fld.col;
        }
        c += picture_column(fld, e.cursor);
      }
      int sr, sc;
      if (content_to_screen(*f.win, r, c, sr, sc)) {
        page.set_cursor(sr, sc);
        hidden = false;
        if (e.insert) shape.start = 0;
      }
    }
  }
  if (hidden) shape.start = static_cast<std::uint8_t>(shape.start | 0x20);
  page.set_cursor_shape(shape);
  k->renderer->present(page);
}

}  // namespace qv::kit
