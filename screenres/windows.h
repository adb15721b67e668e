// The window records (the base screen's and those of windows 0-9) as start-up sets them up:
// every window closed, and the base screen open with a buffer of its own in the arena.
#pragma once

#include <cstdint>

#include "screenres/resident.h"

namespace qv::ksc {

// Every record takes the window template: a plain border over the whole screen, no
// margins, no title, closed, without a slot, not stacked.
void init_windows(const Resident& r);
// Opens the base screen: 80 x 25 cells without a border, blanks of class 0's fill. 0, or
// 100 when the arena cannot hold its buffer.
int open_base_screen(const Resident& r);

}  // namespace qv::ksc
