// The activity log: one text line for every step of an activity run at the hub or of store
// mode, and a second line that names a failure or the end status of an event. The runs append
// to their log file; one is open at a time. The columns are fixed:
//
//   "%s %s     QV      %5.5s %-5.5s %-7.7s " and the entry text, 255 characters at most:
//   the date ("MM/DD/YY"), the time ("HH:MM:SS"), the store id right-aligned and the activity id
//   left-aligned in 5 columns each (cut to 5), the kind word in 7.
//
// The second line, followed by an empty line, begins with 34 blanks:
//   status -1 to -999:      "**** ERROR **** Error <code> = <status text>"   (code = -status)
//   status below -16000:    the same with WARNING, for status + 16000
//   otherwise, kind END:    "Status: <status text>"
// A status of -16000 counts as 0. Lines end with a line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::engine {

enum log_kind : int {
  kind_begin = 0,
  kind_end = 1,
  kind_rcvd = 2,
  kind_sent = 3,
  kind_dial = 4,
  kind_connect = 5,
  kind_restart = 6,
};

// The kind words by kind number: BEGIN, END, RCVD, SENT, DIAL, CONNECT, RESTART.
extern const char* const log_kinds[7];

// Added to the status of a failure that a later pass may still repair: it is logged as a
// warning.
inline constexpr int pass_offset = -16000;

// Opens the file for appending as the log (found without regard to case); 1 when open, 0 when
// not: the run goes on and its entries are dropped.
int log_open(const std::string& path);
// Closes the log when one is open; returns 1.
int log_close();
// Writes one entry and its second line; returns 1.
int log_entry(std::string_view activity_id, std::string_view store_id, int kind, int status,
              const char* format, ...) __attribute__((format(printf, 5, 6)));
// Writes the text and a line end to the log when one is open.
void log_emit(std::string_view text);

}  // namespace qv::engine
