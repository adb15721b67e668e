// The message line (row 24 of the screen): a message shown there waits for the operator's
// key before the request goes on.
#pragma once

#include <cstdint>
#include <string_view>

#include "screenres/resident.h"

namespace qv::ksc {

// Shows `text` on the message line, after "Condition nnnn: " when the condition number is
// not 0, and waits for an accepting key. Returns the display status.
std::uint16_t condition_message(const Resident& r, std::string_view text, int condition);

}  // namespace qv::ksc
