// The window requests: WW (open, close, clear, redisplay, push and pop a level, resize,
// move, by its sub-code), WL (a line in a bordered window) and WC (close every window), and
// push_screen, which starts a new screen level whose base screen is the current picture.
#pragma once

#include <cstdint>

#include "screenres/request.h"

namespace qv::ksc {

std::uint16_t request_ww(const Resident& r, Request& q);
std::uint16_t request_wl(const Resident& r, Request& q);
std::uint16_t request_wc(const Resident& r, Request& q);

// Saves the screen as a new level that shows everything that was on the screen as its base
// screen, with no windows and no overlay rows; 0 or the level push's failure.
int push_screen(const Resident& r);

}  // namespace qv::ksc
