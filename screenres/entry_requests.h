// IN: a field entered with editing and validation, then shown formatted by its type.
#pragma once

#include <cstdint>

#include "screenres/request.h"

namespace qv::ksc {

std::uint16_t request_in(const Resident& r, Request& q);
// DF: a field's value shown formatted by its type.
std::uint16_t request_df(const Resident& r, Request& q);

}  // namespace qv::ksc
