// The PC's timer tick: 1193180 / 65536 = about 18.2 ticks a second, counted from midnight
// and wrapping to 0 after 0x1800B0 ticks. Every wait of the suite is measured on it, so tests
// can drive time instead of sleeping.
#pragma once

#include <cstdint>

namespace qv {

class TickClock {
 public:
  static constexpr std::uint32_t ticks_per_day = 0x1800B0;

  virtual ~TickClock() = default;

  // Ticks since midnight, 0 .. ticks_per_day - 1.
  virtual std::uint32_t ticks() = 0;

  // Called by a polling wait between two looks at the clock and its inputs. The system clock
  // gives up the processor for a moment; a test clock may move time on.
  virtual void idle() = 0;
};

// Ticks from the local wall clock, as the BIOS keeps them.
class SystemTickClock final : public TickClock {
 public:
  std::uint32_t ticks() override;
  void idle() override;
};

// A clock that moves only when told to: by set() and advance(), and by `idle_step` ticks on
// each idle() so that a wait loop under test runs to its end.
class ManualTickClock final : public TickClock {
 public:
  explicit ManualTickClock(std::uint32_t start = 0, std::uint32_t idle_step = 0)
      : now_(start % ticks_per_day), idle_step_(idle_step) {}

  std::uint32_t ticks() override { return now_; }
  void idle() override { advance(idle_step_); }

  void set(std::uint32_t t) { now_ = t % ticks_per_day; }
  void advance(std::uint32_t n) { now_ = static_cast<std::uint32_t>((now_ + static_cast<std::uint64_t>(n)) % ticks_per_day); }
  void set_idle_step(std::uint32_t n) { idle_step_ = n; }

 private:
  std::uint32_t now_;
  std::uint32_t idle_step_;
};

// Ticks for a whole number of seconds, and back, at the BIOS rate.
constexpr std::uint32_t seconds_to_ticks(std::uint32_t s) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(s) * 1193180u + 32768u) / 65536u);
}
constexpr std::uint32_t ticks_to_seconds(std::uint32_t t) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) * 65536u / 1193180u);
}

// Ticks from a to b going forward through midnight if need be.
constexpr std::uint32_t ticks_between(std::uint32_t a, std::uint32_t b) {
  return b >= a ? b - a : b + TickClock::ticks_per_day - a;
}

// The process's system clock.
TickClock& system_tick_clock();

}  // namespace qv
