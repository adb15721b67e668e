// INT 65h: the query and the request entry. A request runs on the resident's own stack,
// with the resident's PSP current (or, under a multi-user host, the context's), and with the
// host's EMS pages mapped when it names a handle; the caller gets back its SS, SP and BP and
// the flags, every other register changed. Up to five requests can be in progress at once
// (a request nested in another comes from something that runs inside it).
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace qv::ksc {

inline constexpr std::uint16_t query_call = 0x5555;

void request_handler(pc::Machine& m);

}  // namespace qv::ksc
