// tw, the keyboard-macro resident, as a program of the simulated PC: its image (the
// resident data at their places, see resident_layout.h) and its entry, the command-line
// part.
#pragma once

#include "platform/pc/program_loader.h"

namespace qv::tw {

pc::Program tw_program();

}  // namespace qv::tw
