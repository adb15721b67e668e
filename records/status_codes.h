// The program-wide result codes: 0 success, -1 to -57 failures, each with one fixed text;
// -1 is always an operator abort and -2 a time-out. Serial-kit and transfer-engine results
// are translated into this set before they are shown, logged or returned.
#pragma once

#include <cstdint>
#include <span>

namespace qv::records {

using status_code = std::int16_t;

inline constexpr status_code st_success = 0;
inline constexpr status_code st_user_abort = -1;
inline constexpr status_code st_time_out = -2;
inline constexpr status_code st_unknown = -3;
inline constexpr status_code st_lowest = -57;

struct StatusText {
  status_code code;
  const char* text;
};

// Row i holds code -i.
extern const StatusText status_texts[58];

struct CodeMapRow {
  std::int16_t source;
  status_code status;
};

// Serial-kit codes (-1 .. -38) and transfer-engine codes (-601 .. -617), searched from the
// top; the first row is {0, 0}.
std::span<const CodeMapRow> comm_code_map();

// "Successful" for 0 and above, the row's text for -1 .. -57, "Unknown Error" below.
const char* status_text(int code);
// "Ok" for 0 and above, else status_text.
const char* status_text_ok(int code);
// A serial-kit or transfer result as a status code: 0 for 0 and above, -3 when no row holds it.
status_code comm_status(int code);

}  // namespace qv::records
