// Level operations in the master context. With a multi-user host (/XM) the screen-level
// file belongs to the context that installed the resident, so a level operation switches
// the control block to that context and runs through INT 60h, which the host routes there
// and the resident serves itself.
#pragma once

#include "platform/pc/machine.h"
#include "screenres/resident.h"

namespace qv::ksc {

namespace master_op {
inline constexpr int save = 2;    // save the current level and push
inline constexpr int load = 3;    // pop and load
inline constexpr int select = 4;  // select a level
}  // namespace master_op

// Runs the operation (with its level operand) through INT 60h and returns its status.
int call_in_master_context(const Resident& r, int operation, int level);
// INT 60h.
void int60_handler(pc::Machine& m);

}  // namespace qv::ksc
