// One request in progress: the client's blocks and what decode_request made of them. It
// lives from the decode to the end of the request; the handlers read it.
#pragma once

#include <cstdint>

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

// A request's handler: its status.
using RequestHandler = std::uint16_t (*)(const Resident&, Request&);

// Reads the request list at `list` (the caller's ES:BX), serves the request and writes its
// status word.
void request_entry(const Resident& r, pc::FarPtr list);
std::uint16_t decode_request(const Resident& r, Request& q);
std::uint16_t dispatch_request(const Resident& r, Request& q);

}  // namespace qv::ksc
