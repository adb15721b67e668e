// The display stack: 16 positions holding the data offsets of window records (0 = empty),
// position 0 drawn first; occupied positions stay contiguous from 0. With ten windows it
// never fills.
#pragma once

#include <cstdint>

#include "screenres/window_record.h"

namespace qv::ksc {

inline constexpr int stack_positions = 16;

// The window record at a position, 0 when empty.
std::uint16_t stacked_at(const Resident& r, int position);
// The position that holds the window record, or -1.
int find_window(const Resident& r, std::uint16_t record);
// True when window 0-9 stands in the display stack.
bool window_displayed(const Resident& r, int window_index);
// Puts an open window at position p (15 = on top); 0, 18 for a position outside 0-15, 21
// when it is stacked already, 22 when it is not open.
int stack_window(const Resident& r, int position, const Window& w);
// Takes a window off the stack (squeezing out holes first); 0, or 26 when it was not
// stacked.
int unstack_window(const Resident& r, const Window& w);

}  // namespace qv::ksc
