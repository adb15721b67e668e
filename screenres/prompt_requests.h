// The requests that ask on the message line: DM and DX (a message that waits for an allowed
// key), CQ ("Any change ?  ") and RU ("Are you sure ?  ") with their yes/no answer, and CN
// ("Field number to change ?  ") with a number of up to three digits.
#pragma once

#include <cstdint>

#include "screenres/request.h"

namespace qv::ksc {

std::uint16_t request_dm(const Resident& r, Request& q);  // DM and DX
std::uint16_t request_cq(const Resident& r, Request& q);
std::uint16_t request_ru(const Resident& r, Request& q);
std::uint16_t request_cn(const Resident& r, Request& q);

// The one-character answer at (row, column) from the edit buffer's first place: 1 when it
// was answered (Y or N, into the answer field) or ended, 0 for another character.
int yes_no_entry(const Resident& r, const Request& q, int row, int column);

}  // namespace qv::ksc
