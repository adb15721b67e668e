#include "link/sec_timer.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { set_link_clock(&clock); }
  void TearDown() override { set_link_clock(nullptr); }
  ManualTickClock clock{0, 1};
};

TEST_F(TimerTest, SecondsAreTicksTimesTenOverOneHundredEightyTwo) {
  const std::pair<std::uint32_t, std::int32_t> cases[] = {
      {0, 0}, {18, 0}, {19, 1}, {182, 10}, {TickClock::ticks_per_day - 1, 86430}};
  for (auto [ticks, secs] : cases) {
    clock.set(ticks);
    EXPECT_EQ(seconds_now(), secs) << ticks;
  }
}

// A timer counts whole seconds, so where in its second it starts decides how long it runs.
TEST_F(TimerTest, TwoSecondTimerRunsBetweenOneAndTwoSeconds) {
  struct Case {
    std::uint32_t start;        // tick at which it is started
    std::uint32_t expires_after;  // ticks until it first reports expired
  };
  // Second boundaries lie at ticks 18.2, 36.4, 54.6: tick 36 is the last of second 1, tick
  // 37 the first of second 2.
  const Case cases[] = {{36, 19}, {37, 36}, {0, 37}};
  for (const auto& c : cases) {
    clock.set(c.start);
    sec_timer t;
    timer_start(t, 2);
    std::uint32_t n = 0;
    while (timer_expired(t) == 0) {
      clock.advance(1);
      ++n;
    }
    EXPECT_EQ(n, c.expires_after) << "started at tick " << c.start;
    EXPECT_EQ(timer_remaining(t), 0);
  }
}

TEST_F(TimerTest, RemainingNeverGoesBelowZero) {
  sec_timer t;
  timer_start(t, 3);
  EXPECT_EQ(timer_remaining(t), 3);
  clock.advance(seconds_to_ticks(10));
  EXPECT_EQ(timer_elapsed(t), 10);
  EXPECT_EQ(timer_expired(t), 1);
  EXPECT_EQ(timer_remaining(t), 0);
}

TEST_F(TimerTest, StoppedTimerMeasuresToItsStopTime) {
  sec_timer t;  // never started: no time has passed
  clock.advance(1000);
  EXPECT_EQ(timer_elapsed(t), 0);
  t.start = 10;
  t.stopped_at = 25;
  EXPECT_EQ(timer_elapsed(t), 15);
}

TEST_F(TimerTest, TimerRunsOnAcrossMidnight) {
  clock.set(TickClock::ticks_per_day - seconds_to_ticks(1));
  sec_timer t;
  timer_start(t, 3);
  std::int32_t last = 0;
  std::uint32_t n = 0;
  while (timer_expired(t) == 0) {
    clock.advance(1);
    ++n;
    ASSERT_GE(timer_elapsed(t), last);  // never jumps backwards by a day
    last = timer_elapsed(t);
    ASSERT_LT(n, 200u);
  }
  EXPECT_GE(n, seconds_to_ticks(2));
  EXPECT_LE(n, seconds_to_ticks(4));
}

TEST_F(TimerTest, WaitTicksReturnsAtTheNthTickBoundary) {
  const std::pair<std::int16_t, std::uint32_t> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {18, 18}};
  for (auto [n, ticks] : cases) {
    std::uint32_t before = clock.ticks();
    wait_ticks(n);
    EXPECT_EQ(clock.ticks() - before, ticks) << n;
  }
}

TEST_F(TimerTest, WaitSecondsTakesBetweenNMinusOneAndNSeconds) {
  for (std::uint32_t start : {0u, 17u, 18u, 100u}) {
    clock.set(start);
    wait_seconds(2);
    std::uint32_t took = clock.ticks() - start;
    EXPECT_GE(took, seconds_to_ticks(1)) << start;
    EXPECT_LE(took, seconds_to_ticks(2) + 1) << start;  // to the tick that ends second 2
  }
}

}  // namespace
}  // namespace qv
