// The resident's command-line options, read once at start-up:
//   /CF=name  colour remap file ("DEFAULTS.COL")      /DM=n  delay multiplier of SL (1)
//   /ED       dates of type D entered as ddmmyy        /EN    comma as decimal separator
//   /ER=n     0 shows warnings, errors and fatal errors, 1 errors and fatal ones, 2 and
//             above fatal ones only (1)
//   /FP=dir   directory of the level file (the current one)
//   /MO       video mode 2 instead of 3                /SP=n  speed 1-9 of SL's pause (7)
//   /XM       multi-user host mode
//   /EC /EQ /ES /EU /EX /MC=n /NN /NS /QV /SS /SY  accepted, without effect
// Letters are taken without regard to case.
#pragma once

#include <string>
#include <vector>

#include "screenres/resident.h"

namespace qv::ksc {

// The defaults, before any option is read.
void set_default_options(const Resident& r);
// Reads the arguments after the program name: 0, 1 when the current directory cannot be
// read, or the recorded option error (1100, 1102-1105).
int parse_options(const Resident& r, const std::vector<std::string>& args);

}  // namespace qv::ksc
