// The "Refer" view: the screen level below the current one shown, with a label, until a key
// is pressed; then the current level comes back as it was.
#pragma once

#include "screenres/resident.h"

namespace qv::ksc {

void refer_view(const Resident& r);

}  // namespace qv::ksc
