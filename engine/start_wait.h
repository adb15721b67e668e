// The wait for an activity's start time, in the window "wait_to_poll".
#pragma once

#include <string>
#include <string_view>

#include "records/status_codes.h"

namespace qv::engine {

using records::status_code;

// What a start time asks for: no wait (blank, or beginning with "ASAP" in any case), a time
// of day ("HH:MM", a blank counting as a leading zero), or nothing the run can wait for.
struct start_time_kind {
  enum { asap, at_time, invalid } kind = invalid;
  std::string time;  // "HH:MM" with two digits each, for at_time
};
start_time_kind read_start_time(std::string_view text);

// Waits until the clock shows the start time (a time that has passed today comes tomorrow),
// showing it and the time now. 0 when the time has come or the run is asap, -1 when the
// operator pressed Escape, -3 for a start time that is no time of day (nothing is shown).
status_code wait_for_start(std::string_view start_time);

}  // namespace qv::engine
