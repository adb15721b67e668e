// Expanded memory as the resident and its unloader use it: a handle's logical pages 0-2
// shown in physical pages 0-2 of the page frame, and given back again.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace qv::ksc {

// Saves the handle's page map (INT 67h 47h) and maps its pages 0-2 (44h).
void map_ems_pages(pc::Machine& m, std::uint16_t handle);
// Unmaps physical pages 0-2 (44h with logical page FFFFh) and restores the map (48h).
void unmap_ems_pages(pc::Machine& m, std::uint16_t handle);
void free_ems_handle(pc::Machine& m, std::uint16_t handle);  // 45h

}  // namespace qv::ksc
