#include "screenres/windows.h"

#include "screenres/arena.h"
#include "screenres/colours.h"

namespace qv::ksc {

namespace {

void set(const Resident& r, std::uint16_t record, std::uint16_t field, int v) {
  r.set_i16(static_cast<std::uint16_t>(record + field), v);
}

void set_rectangle(const Resident& r, std::uint16_t rec, int top, int bottom, int left, int right) {
  set(r, rec, window::top, top);
  set(r, rec, window::bottom, bottom);
  set(r, rec, window::left, left);
  set(r, rec, window::right, right);
}

}  // namespace

void init_windows(const Resident& r) {
  r.fill(state::windows, 0);
  for (int w = -1; w < 10; ++w) {
    const std::uint16_t rec = state::window_record(w);
    set_rectangle(r, rec, 0, 24, 0, 79);
    set(r, rec, window::open_slot, -1);
    set(r, rec, window::stack_position, -1);
  }
}

int open_base_screen(const Resident& r) {
  const std::uint16_t rec = state::window_record(-1);
  constexpr int rows = 25, cols = 80;
  set(r, rec, window::kind, 2);
  set_rectangle(r, rec, 0, rows - 1, 0, cols - 1);
  set(r, rec, window::inner_top, 0);
  set(r, rec, window::inner_bottom, rows - 1);
  set(r, rec, window::inner_left, 0);
  set(r, rec, window::inner_right, cols - 1);
  set(r, rec, window::width, cols);
  set(r, rec, window::inner_width, cols);
  set(r, rec, window::height, rows);
  set(r, rec, window::inner_height, rows);
  const std::uint16_t cells = arena_alloc(r, rows * cols, 2);
  if (!cells) return 100;
  set(r, rec, window::cells, cells);
  r.set_u16(state::open_table.at, rec);  // the first slot of the open-window table
  set(r, rec, window::open_slot, 0);
  reset_class(r, 0, "00255");
  const std::uint8_t fill = colour_lookup(r, "00255", 0, 0);
  set_palette_entry(r, 0, 1, palette_entry(r, 0, 0));
  for (int i = 0; i < rows * cols; ++i)
    r.set_u16(static_cast<std::uint16_t>(cells + 2 * i), static_cast<std::uint16_t>(fill << 8 | 0x20));
  set(r, rec, window::open, 1);
  return 0;
}

}  // namespace qv::ksc
