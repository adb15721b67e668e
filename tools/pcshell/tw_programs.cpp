// The host shell's TW.
#include "platform/pc/program_loader.h"
#include "tw/tw_program.h"

namespace qv::pcshell {

void add_tw(pc::ProgramLoader& programs) { programs.add(tw::tw_program()); }

}  // namespace qv::pcshell
