// EC (video mode and serial ports), CC (place the cursor), CO (cursor on or off), SY.
#pragma once

#include <cstdint>

#include "screenres/request.h"

namespace qv::ksc {

std::uint16_t request_ec(const Resident& r, Request& q);
std::uint16_t request_cc(const Resident& r, Request& q);
std::uint16_t request_co(const Resident& r, Request& q);
std::uint16_t request_sy(const Resident& r, Request& q);

}  // namespace qv::ksc
