// The small utilities as programs of the simulated PC:
//   UNLOAD  removes the resident screen handler and gives back what it took. Exit code 0
//           when it was removed, 101 when no copy answers at INT 65h, 102 when a program
//           loaded after it has hooked one of its vectors, 103 while a host marks it busy,
//           the DOS error code when its memory cannot be freed.
//   PURGE   deletes every file named on its command line; exit code 0 whatever happened.
// Neither prints anything.
#pragma once

#include <string>
#include <vector>

#include "platform/pc/program_loader.h"

namespace qv::utils {

namespace unload_exit {
inline constexpr int removed = 0;
inline constexpr int not_resident = 101;
inline constexpr int hooked_after = 102;
inline constexpr int busy = 103;
}  // namespace unload_exit

int unload_resident(pc::Machine& m);
// Deletes each name through DOS, unchanged (no wildcards); failures are ignored.
void delete_args(pc::Machine& m, std::uint16_t scratch_segment, const std::vector<std::string>& names);

pc::Program unload_program();
pc::Program purge_program();

}  // namespace qv::utils
