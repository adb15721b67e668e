/*
 * Keeps a request's failures in a small table in the resident's memory, then turns them into an
 * operator message and log lines. Callers record failures as they happen. Reporting picks the
 * worst one, filters it by the option level, shows it and then logs the whole table. The table's
 * count and entries are the only state the functions share, and reporting leaves them in place, so
 * clearing is a separate step for the caller.
 */
#include "screenres/errors.h"

#include <cstdio>

#include "screenres/digits.h"
#include "screenres/dos_bios.h"
#include "screenres/message_line.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t module_field = 4;
constexpr std::uint16_t module_size = 12;
constexpr int log_limit = 9000;  // numbers above it are not logged

// An entry holds its number at offset 0, the line at 2 and the module name from 4, which readers
// and writers here must agree on.
std::uint16_t entry_at(int position) {
  return static_cast<std::uint16_t>(data::errors.at + position * data::error_entry_size);
}

}  // namespace

int error_count(const Resident& r) { return r.u16(data::error_count); }

ErrorEntry error_entry(const Resident& r, int position) {
  std::uint16_t at = entry_at(position);
  return ErrorEntry{r.i16(at), r.u16(static_cast<std::uint16_t>(at + 2)),
                    r.text(Area{static_cast<std::uint16_t>(at + module_field), module_size})};
}

int record_error(const Resident& r, int number, int line, std::string_view module) {
  int count = error_count(r);
  int position = count;
  if (count < 5) {
    r.set_u16(data::error_count, static_cast<std::uint16_t>(count + 1));
  } else {
    position = -1;
    // The full table is searched in order for a smaller number, not for the smallest. With 1200,
    // 900, 1500, 800 and 2000 stored, a new 1000 replaces the 900 at position 1 and the 800 stays.
    // The count does not change.
    for (int i = 0; i < 5 && position < 0; ++i)
      if (error_entry(r, i).number < number) position = i;
    if (position < 0) return number;
  }
  std::uint16_t at = entry_at(position);
  r.set_i16(at, number);
  r.set_u16(static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(line));
  r.set_text(Area{static_cast<std::uint16_t>(at + module_field), module_size}, module);
  return number;
}

// Resetting the count is enough, because entries at or beyond it are not read.
void clear_errors(const Resident& r) { r.set_u16(data::error_count, 0); }

// An empty table also gives 0, so test the count before using the position.
int worst_error(const Resident& r) {
  int worst = 0;
  for (int i = 1; i < error_count(r); ++i)
    if (error_entry(r, i).number > error_entry(r, worst).number) worst = i;
  return worst;
}

int report_errors(const Resident& r, int show, const Request* q) {
  if (error_count(r) == 0 || show == 0) return 0;
  ErrorEntry e = error_entry(r, worst_error(r));
  const int level = r.i16(data::opt_er);
  std::string_view label;
  // 2000 and above passes at any level, 1000-1999 below level 2, and smaller numbers at level 0.
  // When the worst entry is filtered out, the return comes before logging, so nothing is written
  // either.
  if (e.number >= 2000) label = "FATAL ERROR #";
  else if (e.number >= 1000 && level < 2) label = "      ERROR #";
  else if (e.number < 1000 && level == 0) label = "    WARNING #";
  else return 0;
  std::string message = std::string(label) + digits_text(static_cast<std::uint32_t>(e.number), 4) + " in " +
                        e.module + " at " + digits_text(static_cast<std::uint32_t>(e.line), 4);
  condition_message(r, q, message, 0);
  log_errors(r);
  return e.number;
}

std::string error_log_line(const ErrorEntry& e, int year, int month, int day, int hour, int minute) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[80];
  // Adding 11 before the remainder maps month 1 to index 0 and 12 to index 11 and keeps the index
  // inside the table. The remainders by 100 hold the date and time to two digits.
  std::snprintf(text, sizeof text, "%02d-%s-%02d %02d:%02d %s%s  in %s(%s)", day % 100,
                months[(month + 11) % 12], year % 100, hour % 100, minute % 100,
                e.number >= 2000 ? "FATAL ERROR #" : "ERROR       #",
                digits_text(static_cast<std::uint32_t>(e.number), 4).c_str(), e.module.c_str(),
                digits_text(static_cast<std::uint32_t>(e.line), 4).c_str());
  return text;
}

void log_errors(const Resident& r) {
  // Opening for writing comes first and creating only after it fails, so an existing log is
  // extended. If both fail, logging is skipped silently.
  DosResult file = open_file(r, data::error_log_name.at, 0x01);
  if (file.ok) {
    // Method 2 with offset 0 moves to the end of the file.
    seek_file(r, file.ax, 2, 0);
  } else {
    file = create_file(r, data::error_log_name.at, false);
    if (!file.ok) return;
  }
  int year, month, day, hour, minute;
  read_date(r, year, month, day);
  read_time(r, hour, minute);
  for (int i = 0; i < error_count(r); ++i) {
    ErrorEntry e = error_entry(r, i);
    if (e.number > log_limit) continue;
    std::string line = error_log_line(e, year, month, day, hour, minute) + "\n";
    // The DOS write takes a far address, so the line is first copied into resident memory.
    r.set_text(data::log_line, line);
    std::uint16_t moved;
    handle_transfer(r, 0x40, file.ax, r.far(data::log_line.at), static_cast<std::uint16_t>(line.size()), moved);
  }
  close_file(r, file.ax);
}

}  // namespace qv::ksc
