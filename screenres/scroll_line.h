// SL: after a pause set by the speed options, scroll a range of screen rows up or down and
// write a line into the row that came free. Only the shadow screen and the physical screen
// change; the next redisplay of those cells rebuilds them from the layers.
#pragma once

#include <cstdint>

#include "screenres/request.h"

namespace qv::ksc {

std::uint16_t request_sl(const Resident& r, Request& q);
// Scrolls shadow rows first..last by n (0 clears them), the rows that come free blank in
// the colour code's attribute, and the same area on the screen through the BIOS.
void scroll_shadow(const Resident& r, bool down, int first, int last, int n, std::uint8_t colour);
// (9 - speed) x multiplier ticks of the BIOS clock, two seconds at most.
void speed_delay(const Resident& r);

}  // namespace qv::ksc
