// What a file offer says of a file beside its name and size: its checksum as text, and its
// modification time as a date text, which the receiver also sets on the file it received.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace qv {

// The session checksum (text_checksum) of the file read as text: CR bytes skipped, reading
// stopped at the first 1Ah byte or the end. Read from the file's start through `fd`, whose
// position is kept. -1 when the file cannot be read.
int file_checksum(int fd);

// The date text of a time in local time, as both ends write it: "%s %s %02d %02d:%02d:%02d %4d"
// (day "Sun".."Sat", month "Jan".."Dec", day of month, hours, minutes, seconds, year) and a
// newline, 25 characters. The seconds are its characters 17 and 18.
std::string offer_date_text(std::time_t t);

// Whether a file's own date text is the offered one: equal without regard to ASCII case once
// the offered seconds are put into the local text, so that the seconds never count.
bool same_offer_time(std::string_view offered, std::string local);

// Sets the modification time of the open file `fd` to a date text of a file offer, kept to even
// seconds as the DOS stamp holds it. 0, or -1 when the text is no date (or lies outside the
// stamp's 1980 to 2107) or the system refused the time.
int set_file_stamp(int fd, std::string_view text);

}  // namespace qv
