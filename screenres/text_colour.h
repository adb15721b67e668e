// The colour code of a DL, WL or SL text: a raw code, a colour chosen by the field type
// letter, SL's own, or the control area's text colour, in the request's colour class.
#pragma once

#include <cstdint>

#include "screenres/request.h"

namespace qv::ksc {

std::uint8_t text_colour(const Resident& r, const Request& q);

}  // namespace qv::ksc
