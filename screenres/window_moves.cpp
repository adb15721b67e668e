/*
 * Checks the new place or size before changing the record, so a refusal with 12, 13 or 9 leaves
 * the window as it was. A move only shifts coordinates, while resizing an open window closes it,
 * opens it again and puts it back at its stack position.
 */
#include "screenres/window_moves.h"

#include "screenres/overlay.h"
#include "screenres/redisplay.h"
#include "screenres/window_stack.h"
#include "screenres/windows.h"

namespace qv::ksc {

int move_window(const Resident& r, int dr, int dc, const Window& w) {
  // A bottom row of 3 allows a move up by 3, which leaves one row visible, but not by 4.
  if (w.get(window::top) + dr >= screen_rows || w.get(window::bottom) + dr < 0 ||
      w.get(window::left) + dc >= screen_cols || w.get(window::right) + dc < 0)
    return 12;
  for (std::uint16_t f : {window::top, window::bottom, window::inner_top, window::inner_bottom}) w.add(f, dr);
  for (std::uint16_t f : {window::left, window::right, window::inner_left, window::inner_right}) w.add(f, dc);
  erase_under_window(r, w);
  if (w.stacked()) flush_screen(r);
  return 0;
}

int resize_window(const Resident& r, int dr, int dc, const Window& w, const Request& q) {
  if (w.get(window::height) + dr > screen_rows || w.get(window::width) + dc > screen_cols) return 13;
  if (w.get(window::inner_height) + dr < 1 || w.get(window::inner_width) + dc < 1) return 9;
  for (std::uint16_t f : {window::bottom, window::height, window::inner_bottom, window::inner_height}) w.add(f, dr);
  for (std::uint16_t f : {window::right, window::width, window::inner_right, window::inner_width}) w.add(f, dc);
  if (w.get(window::open)) {
    // Read before closing, so the old position is known whatever closing does to the record.
    const int position = w.get(window::stack_position);
    close_window(r, w);
    if (int status = open_window(r, w, q)) return status;
    if (position >= 0)
      if (int status = stack_window(r, position, w)) return status;
  }
  erase_under_window(r, w);
  return 0;
}

}  // namespace qv::ksc
