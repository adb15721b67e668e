// The requests that read single keys or the screen: DI (a key if one waits), IK (wait for a
// key), KS (change the class of the keys of an action) and RL (read text off the screen).
#pragma once

#include <cstdint>

#include "screenres/request.h"

namespace qv::ksc {

std::uint16_t request_di(const Resident& r, Request& q);
std::uint16_t request_ik(const Resident& r, Request& q);
std::uint16_t request_ks(const Resident& r, Request& q);
std::uint16_t request_rl(const Resident& r, Request& q);

}  // namespace qv::ksc
