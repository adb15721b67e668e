// FW: a text block shown in a box (a window when one is named, else on the base screen) or
// removed again. The data area holds the line count n, the width w, the row and column of
// the box (1-based), two junction columns on its top border, 2 digits each, then the n
// lines of w characters.
#pragma once

#include <cstdint>

#include "screenres/request.h"

namespace qv::ksc {

std::uint16_t request_fw(const Resident& r, Request& q);

}  // namespace qv::ksc
