/*
 * Checks the conversion between seconds and BIOS timer ticks, about 18.2 a second, and the wrap of
 * the tick count at midnight.
 */
#include "common/tick_clock.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(TickClock, SecondsAndTicksAtTheBiosRate) {
  EXPECT_EQ(seconds_to_ticks(0), 0u);
  // 18.2 is rounded down.
  EXPECT_EQ(seconds_to_ticks(1), 18u);
  EXPECT_EQ(seconds_to_ticks(10), 182u);
  EXPECT_EQ(seconds_to_ticks(86400) , TickClock::ticks_per_day);
  EXPECT_EQ(ticks_to_seconds(182), 9u);  // 182 ticks are 9.99 s
  EXPECT_EQ(ticks_to_seconds(183), 10u);
}

TEST(TickClock, ManualClockWrapsAtMidnight) {
  ManualTickClock c(TickClock::ticks_per_day - 2, 1);
  c.idle();
  EXPECT_EQ(c.ticks(), TickClock::ticks_per_day - 1);
  // From the day's last tick, three more pass through 0 and 1 and end at 2.
  c.advance(3);
  EXPECT_EQ(c.ticks(), 2u);
  EXPECT_EQ(ticks_between(TickClock::ticks_per_day - 1, 2), 3u);
}

TEST(TickClock, SystemClockIsWithinTheDay) {
  EXPECT_LT(system_tick_clock().ticks(), TickClock::ticks_per_day);
}

}  // namespace
}  // namespace qv
