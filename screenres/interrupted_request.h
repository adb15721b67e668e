// A request entered while another one waits for a key (a program woken by the idle
// interrupt issues INT 65h) works in the same redisplay range, work line, field-entry state
// and error stack as the one it interrupts. It keeps them aside, with the cursor, while it
// runs, starting with an empty error stack of its own, so that the interrupted request goes
// on as if nothing had happened.
#pragma once

#include "screenres/resident.h"

namespace qv::ksc {

// Slot n (0-3) serves the request that interrupts the (n + 1)th one in progress.
void keep_interrupted(const Resident& r, int slot);
void restore_interrupted(const Resident& r, int slot);

}  // namespace qv::ksc
