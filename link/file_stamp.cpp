/*
 * Computes the checksum and the date text that go into a file offer, and on the receiving side
 * compares such a date text and sets it on a file. The date text has fixed columns, and both the
 * comparison and set_file_stamp pick their parts by position, so a change to the format in
 * offer_date_text must be made in them too.
 */
#include "link/file_stamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "common/dos_names.h"
#include "link/session_frame.h"
#include "platform/kit/kit_text.h"

namespace qv {
namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t end_of_text = 0x1A;
constexpr std::size_t seconds_at = 17;

constexpr std::array<const char*, 7> day_names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

int file_checksum(int fd) {
  std::uint16_t sum = 0;
  std::array<std::uint8_t, 64 * 1024> block;
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0) {
      // An interrupted read is repeated at the same offset, as `at` has not moved.
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    at += n;
    for (ssize_t i = 0; i < n; ++i) {
      // The bytes 41h 0Dh 0Ah 1Ah 42h count as 41h 0Ah: the CR is skipped and nothing after 1Ah
      // matters.
      if (block[i] == end_of_text) return sum;
      if (block[i] != cr) sum = checksum_step(sum, block[i]);
    }
  }
  return sum;
}

std::string offer_date_text(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4d\n", day_names[tm.tm_wday % 7],
                month_names[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900);
  return text;
}

bool same_offer_time(std::string_view offered, std::string local) {
  // A stamp is stored with even seconds, so a file offered at 10:20:59 sits here at 10:20:58 and
  // must still match. A different minute does not.
  for (std::size_t i = seconds_at; i < seconds_at + 2 && i < offered.size() && i < local.size(); ++i)
    local[i] = offered[i];
  return equal_nocase(offered, local);
}

int set_file_stamp(int fd, std::string_view text) {
  // 24 characters reach to the end of the year; the newline may be absent.
  if (text.size() < 24) return -1;
  // "Sun Jan 05 10:20:58 2020" gives "Jan052020"; the day name is left out.
  std::string date = std::string(text.substr(4, 3)) + std::string(text.substr(8, 2)) + std::string(text.substr(20, 4));
  int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
  if (kit::date_parse(date, "SSSDDYYYY", year, month, day) == 0) return -1;
  if (kit::time_parse(text.substr(11, 8), "HH:MM:SS", hours, minutes, seconds) == 0) return -1;
  // The DOS date word holds the year as 1980 plus 7 bits, the time word seconds / 2.
  if (year < 1980 || year > 1980 + 127) return -1;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hours;
  tm.tm_min = minutes;
  tm.tm_sec = seconds / 2 * 2;
  // Lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return -1;
  timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  return ::futimens(fd, times) == 0 ? 0 : -1;
}

}  // namespace qv
