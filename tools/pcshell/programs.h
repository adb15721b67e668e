// Every program the host shell can run: the demo resident and those that the deliverables
// register from their own fragments of this folder's CMakeLists.txt.
#pragma once

namespace qv::pc {
class ProgramLoader;
}

namespace qv::pcshell {

void add_programs(pc::ProgramLoader& programs);

}  // namespace qv::pcshell
