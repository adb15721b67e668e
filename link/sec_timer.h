// Seconds timers on the tick clock, and the plain waits built on them. Every wait of the
// polling program is measured here, in whole seconds of the tick count, so a timer of n
// seconds expires between n - 1 and n seconds after it was started.
//
// The clock is the link layer's tick clock: the system clock, or one that a test (or the
// program's start-up, to share one clock with the screen kit) puts in its place.
#pragma once

#include <cstdint>
#include <functional>

#include "common/tick_clock.h"

namespace qv {

// The tick clock that the timers, the waits and the ports opened by port_open run on.
TickClock& link_clock();
// Puts `clock` in place (null: the system clock again). It must outlive its use.
void set_link_clock(TickClock* clock);

struct sec_timer {
  std::int32_t start = 0;       // seconds_now when started
  std::int32_t duration = 0;    // seconds
  std::int16_t running = 0;     // 1 from timer_start on
  std::int32_t stopped_at = 0;  // elapsed time is measured to this while not running
};

// Whole seconds since midnight, 0 to 86430: the tick count times 10 over 182.
std::int32_t seconds_now();

void timer_start(sec_timer& t, std::int32_t duration);
// Seconds since the start (to stopped_at while not running). A timer that runs across
// midnight keeps counting up.
std::int32_t timer_elapsed(const sec_timer& t);
// 1 when the elapsed time has reached the duration, else 0.
int timer_expired(const sec_timer& t);
// Seconds left, never below 0.
std::int32_t timer_remaining(const sec_timer& t);

// Returns at the n-th tick boundary after the call (wait_ticks(1): the next tick); with n of
// 0 after one look at the clock, with n below 0 at once.
void wait_ticks(std::int16_t n);
// The same on `clock`, calling `each_turn` at every look at it: a port that must go on
// sending and receiving while its user waits.
void wait_ticks(TickClock& clock, std::int16_t n, const std::function<void()>& each_turn);
// Waits until a timer of n seconds has expired, looking at neither keyboard nor line.
void wait_seconds(std::int32_t n);

}  // namespace qv
