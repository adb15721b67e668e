/*
 * Keeps the drawing order of the windows as an array of record offsets in resident memory, while
 * each window's own record mirrors its index there. stack_window and unstack_window shift the
 * entries and then renumber, so that array and records agree again; lookups read only the array.
 */
#include "screenres/window_stack.h"

#include <algorithm>

namespace qv::ksc {

namespace {

std::uint16_t position_at(int p) { return static_cast<std::uint16_t>(state::display_stack.at + 2 * p); }

void put(const Resident& r, int p, std::uint16_t record) { r.set_u16(position_at(p), record); }

// Every stacked window learns its position again.
void renumber(const Resident& r) {
  for (int p = 0; p < stack_positions; ++p)
    if (std::uint16_t rec = stacked_at(r, p)) Window(r, rec).set(window::stack_position, p);
}

// Removes position p; the positions above move down.
void remove_position(const Resident& r, int p) {
  for (int i = p; i + 1 < stack_positions; ++i) put(r, i, stacked_at(r, i + 1));
  put(r, stack_positions - 1, 0);
}

}  // namespace

std::uint16_t stacked_at(const Resident& r, int position) { return r.u16(position_at(position)); }

int find_window(const Resident& r, std::uint16_t record) {
  for (int p = 0; p < stack_positions; ++p)
    if (stacked_at(r, p) == record) return p;
  return -1;
}

bool window_displayed(const Resident& r, int window_index) {
  return find_window(r, state::window_record(window_index)) >= 0;
}

int stack_window(const Resident& r, int p, const Window& w) {
  if (!w.get(window::open)) return 22;
  if (w.stacked() || find_window(r, w.record()) >= 0) return 21;
  if (p < 0 || p >= stack_positions) return 18;
  int highest = -1;
  for (int i = 0; i < stack_positions; ++i)
    if (stacked_at(r, i)) highest = i;
  // A position above the top is pulled down to the first empty one, so that no hole appears: with
  // three windows stacked, 15 becomes 3.
  p = highest < 0 ? 0 : std::min(p, highest + 1);
  // Runs from the top down, so that each entry is copied before its place is overwritten.
  for (int i = stack_positions - 1; i > p; --i) put(r, i, stacked_at(r, i - 1));
  put(r, p, w.record());
  renumber(r);
  return 0;
}

int unstack_window(const Resident& r, const Window& w) {
  int to = 0;  // holes are squeezed out first
  for (int p = 0; p < stack_positions; ++p)
    if (std::uint16_t rec = stacked_at(r, p)) put(r, to++, rec);
  for (; to < stack_positions; ++to) put(r, to, 0);
  renumber(r);
  // A position outside the stack is read nowhere: the window is simply not stacked.
  const int at = w.get(window::stack_position);
  // Judged only after the squeeze and renumber, since a position stored before them could point at
  // another window's entry.
  const int result = at >= 0 && at < stack_positions && stacked_at(r, at) == w.record() ? 0 : 26;
  // A record standing at several positions must lose them all; a single removal would leave it
  // displayed.
  for (int p = find_window(r, w.record()); p >= 0; p = find_window(r, w.record())) remove_position(r, p);
  w.set(window::stack_position, -1);
  renumber(r);
  return result;
}

}  // namespace qv::ksc
