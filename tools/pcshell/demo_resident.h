// TSRDEMO, a trivial resident for trying the machine out: "TSRDEMO" installs it (it hooks
// the timer tick and counts ticks in the top right corner of the screen), "TSRDEMO -u"
// removes it again, giving back its vector and memory.
#pragma once

#include "platform/pc/program_loader.h"

namespace qv::pcshell {

pc::Program demo_resident();

}  // namespace qv::pcshell
