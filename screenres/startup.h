// kscscreen's start-up, in order: options, installation (or the end, when a copy is already
// resident), the COMSPEC check, the arena and the base screen, the interrupt hooks, the
// per-user number and the level file, the colours, the lookup-module test, and going
// resident. A failure ends the program with exit code 1 and nothing installed.
#pragma once

#include "platform/pc/program_loader.h"

namespace qv::ksc {

int screen_main(pc::Machine& m, const pc::ProgramStart& start);

// The program as the machine runs it: "KSCSCREEN".
pc::Program kscscreen_program();

}  // namespace qv::ksc
