/*
 * Turns the two letters of a request into its number by a linear table search, and the selector
 * character into a window index and colour class. Both are pure lookups that keep no state.
 */
#include "screenres/request_codes.h"

#include <array>

#include "common/dos_names.h"

namespace qv::ksc {

namespace {

struct CodeRow {
  char code[3];
  int number;
};

// Searched in order up to the row of two blanks.
constexpr CodeRow request_codes[] = {
    {"CF", request::CF}, {"CL", request::CL}, {"DL", request::DL}, {"DF", request::DF}, {"IN", request::IN},
    {"DM", request::DM}, {"DX", request::DX}, {"DW", request::DW}, {"CS", request::CS}, {"WW", request::WW},
    {"RL", request::RL}, {"CQ", request::CQ}, {"RU", request::RU}, {"CN", request::CN}, {"DI", request::DI},
    {"IK", request::IK}, {"SL", request::SL}, {"WL", request::WL}, {"RS", request::RS}, {"KS", request::KS},
    {"WC", request::WC}, {"MD", request::MD}, {"AS", request::AS}, {"EC", request::EC}, {"AL", request::AL},
    {"QR", request::QR}, {"CC", request::CC}, {"CO", request::CO}, {"SY", request::SY}, {"AM", request::AM},
    {"FW", request::FW}, {"AT", request::AT}, {"SW", request::SW}, {"DC", request::DC}, {"  ", request::none},
};

// Colour class by window index.
constexpr std::array<int, 10> window_classes = {1, 9, 10, 2, 3, 3, 4, 5, 6, 7};

}  // namespace

// Both letters are raised to capitals first, so "cf" finds CF. Two blanks, like an unknown pair,
// give `none`.
int lookup_request_code(char first, char second) {
  first = upper_ascii(first);
  second = upper_ascii(second);
  for (const CodeRow& row : request_codes) {
    if (row.code[0] == ' ' && row.code[1] == ' ') break;
    if (row.code[0] == first && row.code[1] == second) return row.number;
  }
  return request::none;
}

// Digits are one above the index: "7" gives window 6 and class 4, just as "Q" does. Letters must
// be capitals here, so "q" means the base screen.
Selector decode_selector(char selector) {
  int index = selector >= '1' && selector <= '9' ? selector - '1' : -1;
  if (selector == 'Q') index = 6;
  if (selector == 'H') index = 7;
  if (selector == 'P') index = 8;
  if (selector == 'A') index = 9;
  // The sign is tested before the cast, as -1 would index far outside the table.
  return Selector{index, index < 0 ? 0 : window_classes[static_cast<std::size_t>(index)]};
}

}  // namespace qv::ksc
