// Requests are named by two letters, matched without regard to case; their numbers are
// their places in the code table. A window selector names window 0-9 and fixes its colour
// class; anything else means the base screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::ksc {

namespace request {
enum Number : int {
  none = 0,
  CF, CL, DL, DF, IN, DM, DX, DW, CS, WW, RL, CQ, RU, CN, DI, IK, SL, WL, RS, KS, WC,
  MD, AS, EC, AL, QR, CC, CO, SY, AM, FW, AT, SW, DC,
  count
};
}  // namespace request

// The number of a code, 0 when it is not in the table.
int lookup_request_code(char first, char second);

struct Selector {
  int window_index = -1;  // 0-9, or -1 for the base screen
  int colour_class = 0;
};
// "1".."9" and "A" name windows 0-9; "Q", "H" and "P" are windows 6, 7 and 8.
Selector decode_selector(char selector);

}  // namespace qv::ksc
