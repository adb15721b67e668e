/*
 * Turns the local time of day into timer ticks by way of microseconds since midnight, and hands
 * out one shared clock.
 */
#include "common/tick_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace qv {

std::uint32_t SystemTickClock::ticks() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
  std::uint64_t us_today =
      (static_cast<std::uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
          1000000ull +
      static_cast<std::uint64_t>(micros);
  // Multiplying first keeps the fraction of a tick; a whole day, 86400000000 microseconds, gives
  // about 1.03e17, which fits in 64 bits.
  std::uint64_t tick = us_today * 1193180ull / 65536ull / 1000000ull;
  return static_cast<std::uint32_t>(tick % ticks_per_day);
}

void SystemTickClock::idle() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

TickClock& system_tick_clock() {
  static SystemTickClock clock;
  return clock;
}

}  // namespace qv
