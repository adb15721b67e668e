// The video set-up at installation: the mode found is kept for the unloader, the cursor is
// parked below the screen, and the screen is switched to mode 3 (mode 2 with /MO) unless
// the adapter is monochrome. The shadow screen starts as a copy of the screen.
#pragma once

#include "screenres/resident.h"

namespace qv::ksc {

void init_video(const Resident& r);

}  // namespace qv::ksc
