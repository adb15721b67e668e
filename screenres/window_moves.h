// Moving a window (its buffer goes with it; a part must stay on the screen) and resizing it
// by its bottom-right corner (an open window gets a new blank buffer).
#pragma once

#include "screenres/request.h"
#include "screenres/window_record.h"

namespace qv::ksc {

// 0, or 12 when the window would leave the screen.
int move_window(const Resident& r, int rows, int columns, const Window& w);
// 0, 13 when it would outgrow the screen, 9 when its interior would vanish, or the status
// of opening it again.
int resize_window(const Resident& r, int rows, int columns, const Window& w, const Request& q);

}  // namespace qv::ksc
