// The screen output requests: CS (clear from a position), CF and CL (blank cells), DL
// (a literal), RS (erase overlay text in a row range), DW (please-wait messages), and the
// clears and headings they share.
#pragma once

#include <cstdint>

#include "screenres/request.h"

namespace qv::ksc {

std::uint16_t request_cs(const Resident& r, Request& q);
std::uint16_t request_cf(const Resident& r, Request& q);
std::uint16_t request_cl(const Resident& r, Request& q);
std::uint16_t request_dl(const Resident& r, Request& q);
std::uint16_t request_rs(const Resident& r, Request& q);
std::uint16_t request_dw(const Resident& r, Request& q);

// Clears the base screen from the request's position ((0, 0) for DW): a capital code
// blanks the base screen (and a whole clear restores its colours and the prompts'), a
// lower-case one covers it with blank overlay cells. 0, or 41 for a position before the
// screen's start.
int clear_base(const Resident& r, const Request& q);
// The request's text on the first row, unless it is all blanks.
int show_heading(const Resident& r, const Request& q);

}  // namespace qv::ksc
