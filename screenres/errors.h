// The error stack of one request: up to five recorded failures (number, source line and
// module name), the worst of which is shown on the message line at the end of the request
// and all of which go to "ERROR.LOG". Below 1000 a number is a warning, 1000-1999 an error,
// 2000 and above fatal; the /ER option decides which are shown and logged.
//
// "ERROR.LOG", in the current directory, one line per error ending in a line feed:
//   columns 0-8 date "19-Dec-94", 10-14 time "14:30", 16-28 "FATAL ERROR #" (2000 and
//   above) or "ERROR       #", 29-32 the number, 33-37 "  in ", then module "(" line ")".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screenres/request.h"

namespace qv::ksc {

namespace module {
inline constexpr std::string_view scrnint = "scrnint";
inline constexpr std::string_view user = "user";
inline constexpr std::string_view screen3 = "screen3";
inline constexpr std::string_view ww = "ww";
inline constexpr std::string_view initscr = "initscr";
}  // namespace module

struct ErrorEntry {
  int number = 0;
  int line = 0;
  std::string module;
};

// Records a failure; with five recorded, it replaces the first with a smaller number or is
// dropped. Returns the number.
int record_error(const Resident& r, int number, int line, std::string_view module);
int error_count(const Resident& r);
ErrorEntry error_entry(const Resident& r, int position);
void clear_errors(const Resident& r);
// The position of the first entry with the largest number.
int worst_error(const Resident& r);
// With show = 1: shows the worst recorded error the /ER level lets through on the message
// line, waiting for the operator's Enter, logs them all, and returns its number; 0 when
// nothing was shown (or show = 0). `q` is the request they were recorded in, if any.
int report_errors(const Resident& r, int show, const Request* q = nullptr);
void log_errors(const Resident& r);
// The log line of an entry, without its line feed.
std::string error_log_line(const ErrorEntry& e, int year, int month, int day, int hour, int minute);

}  // namespace qv::ksc
