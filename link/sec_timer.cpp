#include "link/sec_timer.h"

namespace qv {
namespace {

// The seconds_now count of a whole day: the tick count wraps at ticks_per_day.
constexpr std::int32_t seconds_per_day =
    static_cast<std::int32_t>((static_cast<std::int64_t>(TickClock::ticks_per_day) * 10 + 181) / 182);

TickClock*& clock_slot() {
  static TickClock* clock = nullptr;
  return clock;
}

}  // namespace

TickClock& link_clock() {
  TickClock* c = clock_slot();
  return c != nullptr ? *c : system_tick_clock();
}

void set_link_clock(TickClock* clock) { clock_slot() = clock; }

std::int32_t seconds_now() {
  return static_cast<std::int32_t>(link_clock().ticks()) * 10 / 182;
}

void timer_start(sec_timer& t, std::int32_t duration) {
  t.start = seconds_now();
  t.duration = duration;
  t.running = 1;
}

std::int32_t timer_elapsed(const sec_timer& t) {
  std::int32_t to = t.running != 0 ? seconds_now() : t.stopped_at;
  std::int32_t e = to - t.start;
  // The count fell back to 0 at midnight: the day's seconds carry on from where it was.
  if (e < 0 && t.running != 0) e += seconds_per_day;
  return e;
}

int timer_expired(const sec_timer& t) { return timer_elapsed(t) >= t.duration ? 1 : 0; }

std::int32_t timer_remaining(const sec_timer& t) {
  std::int32_t left = t.duration - timer_elapsed(t);
  return left < 0 ? 0 : left;
}

void wait_ticks(std::int16_t n) { wait_ticks(link_clock(), n, {}); }

void wait_ticks(TickClock& clock, std::int16_t n, const std::function<void()>& each_turn) {
  int countdown = n + 1;
  int remembered = 256;  // no tick's low byte has this value, so the first look counts
  while (countdown > 0) {
    if (each_turn) each_turn();
    int low = static_cast<int>(clock.ticks() & 0xFF);
    if (low != remembered) {
      --countdown;
      remembered = low;
    }
    if (countdown > 0) clock.idle();
  }
}

void wait_seconds(std::int32_t n) {
  sec_timer t;
  timer_start(t, n);
  while (timer_expired(t) == 0) link_clock().idle();
}

}  // namespace qv
