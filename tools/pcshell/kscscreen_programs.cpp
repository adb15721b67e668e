// The resident screen handler's programs on the host shell's machine.
#include "platform/pc/program_loader.h"
#include "screenres/client/kscdemo.h"
#include "screenres/startup.h"
#include "utils/utils_programs.h"

namespace qv::pcshell {

void add_kscscreen_programs(pc::ProgramLoader& programs) {
  programs.add(ksc::kscscreen_program());
  programs.add(utils::unload_program());
  programs.add(utils::purge_program());
  programs.add(ksc::kscdemo_program());
}

}  // namespace qv::pcshell
