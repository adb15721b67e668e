/*
 * Answers the DOS date and time calls from the BIOS tick count. The date is held as days since 1
 * January 1980 and moves on when a tick read reports a midnight, so both calls go through
 * read_ticks.
 */
#include "platform/pc/dos_clock.h"

#include "platform/pc/machine.h"

namespace qv::pc {

namespace {

// Days from 1 March of year 0 in the proleptic Gregorian calendar, and back.
constexpr std::int64_t civil_days(std::int64_t y, int m, int d) {
  // The year is counted from March, which puts the leap day last; January and February belong to
  // the year before.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  // Day of that year from 0: 1 March gives 0, 1 April (153 + 2) / 5 = 31 and 1 January 306.
  std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

constexpr std::int64_t epoch = civil_days(1980, 1, 1);

}  // namespace

DosClock::DosClock(Machine& m, const DosDate& start)
    : m_(m), days_(days_from(start.year, start.month, start.day)) {}

std::int32_t DosClock::days_from(int year, int month, int day) {
  return static_cast<std::int32_t>(civil_days(year, month, day) - epoch);
}

void DosClock::date_of(std::int32_t days, int& year, int& month, int& day) {
  std::int64_t z = days + epoch;
  // Division truncates toward zero, so negative values are shifted first to round down.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March: day 306 gives mp 10, which is January, and the year below goes up
  // by one.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

DosClock::Time DosClock::time_of(std::uint32_t ticks) {
  // Hundredths of a second, at 65536 timer clocks a tick; the product needs 64 bits. 1000 ticks
  // give 5492, or 54.92 seconds.
  std::uint64_t cs = static_cast<std::uint64_t>(ticks) * 65536u * 100u / 1193180u;
  Time t{};
  t.hour = static_cast<int>(cs / 360000);
  t.minute = static_cast<int>(cs / 6000 % 60);
  t.second = static_cast<int>(cs / 100 % 60);
  t.hundredths = static_cast<int>(cs % 100);
  return t;
}

std::uint32_t DosClock::read_ticks() {
  Registers in;
  in.ax = 0x0000;
  Registers out = m_.call(0x1A, in);
  // INT 1Ah has just cleared the midnight flag, so the day must be added here or it is lost.
  days_ += out.al();
  return (static_cast<std::uint32_t>(out.cx) << 16) | out.dx;
}

bool DosClock::serve(Registers& r) {
  switch (r.ah()) {
    case 0x2A: {
      // Called for its effect on days_, so that a midnight just passed is in the date.
      read_ticks();
      int y, mo, d;
      date_of(days_, y, mo, d);
      r.cx = static_cast<std::uint16_t>(y);
      r.set_dh(static_cast<std::uint8_t>(mo));
      r.set_dl(static_cast<std::uint8_t>(d));
      r.set_al(static_cast<std::uint8_t>((days_ + 2) % 7));  // 1 January 1980 was a Tuesday
      return true;
    }
    case 0x2C: {
      Time t = time_of(read_ticks());
      r.set_ch(static_cast<std::uint8_t>(t.hour));
      r.set_cl(static_cast<std::uint8_t>(t.minute));
      r.set_dh(static_cast<std::uint8_t>(t.second));
      r.set_dl(static_cast<std::uint8_t>(t.hundredths));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qv::pc
