// DOS date and time, INT 21h 2Ah and 2Ch. The time of day is the BIOS tick count, read
// through INT 1Ah; the date is kept by DOS and moves on a day each time INT 1Ah reports that
// the count passed midnight.
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"

namespace qv::pc {

class Machine;
struct DosDate;

class DosClock {
 public:
  DosClock(Machine& m, const DosDate& start);

  struct Time {
    int hour, minute, second, hundredths;
  };
  static Time time_of(std::uint32_t ticks);
  // Days since 1 January 1980 and back.
  static std::int32_t days_from(int year, int month, int day);
  static void date_of(std::int32_t days, int& year, int& month, int& day);

  bool serve(Registers& r);

 private:
  std::uint32_t read_ticks();  // INT 1Ah 00h, taking in a passed midnight
  Machine& m_;
  std::int32_t days_;
};

}  // namespace qv::pc
