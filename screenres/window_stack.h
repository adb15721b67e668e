// The display stack: 16 positions holding the data offsets of window records (0 = empty),
// position 0 drawn first; occupied positions stay contiguous from 0.
#pragma once

#include "screenres/resident.h"

namespace qv::ksc {

// The position that holds the window record, or -1.
int find_window(const Resident& r, std::uint16_t record);
// True when window 0-9 stands in the display stack.
bool window_displayed(const Resident& r, int window_index);

}  // namespace qv::ksc
