// One request in progress: the client's blocks and what decode_request made of them. It
// lives from the decode to the end of the request; the handlers read it.
#pragma once

#include <cstdint>
#include <string>

#include "screenres/request_block.h"
#include "screenres/resident.h"

namespace qv::ksc {

struct Request {
  ClientBlock p1;            // the request block
  ClientBlock p2;            // the control area
  pc::FarPtr p3;             // the data area, checked by the request that reads it
  int window_index = -1;     // 0-9, -1 for the base screen
  bool window_named = false;
  std::uint16_t current_window = 0;  // data offset of the window's record
  int request_number = 0;
  bool capital_code = false;  // base-screen output goes to the permanent layer
  int colour_class = 0;
};

// Where a request's output goes: the position (row - 1, column - 1), whether it is shown at
// once (not when the control area's redisplay byte is "0"), and its layer: the window's or
// the base screen's buffer for a named window or a capital code, else the overlay rows.
inline int request_row(const Request& q) { return q.p1.digits(p1::row, 2) - 1; }
inline int request_column(const Request& q) { return q.p1.digits(p1::column, 2) - 1; }
inline bool redisplay_wanted(const Request& q) { return q.p2.ch(p2::redisplay) != '0'; }
inline bool to_layer(const Request& q) { return q.window_named || q.capital_code; }
// A five-digit colour field of the control area.
inline std::string colour_field(const Request& q, std::uint16_t at) { return q.p2.text(at, 5); }

// A request's handler: its status.
using RequestHandler = std::uint16_t (*)(const Resident&, Request&);

// Reads the request list at `list` (the caller's ES:BX), serves the request and writes its
// status word.
void request_entry(const Resident& r, pc::FarPtr list);
std::uint16_t decode_request(const Resident& r, Request& q);
std::uint16_t dispatch_request(const Resident& r, Request& q);

}  // namespace qv::ksc
