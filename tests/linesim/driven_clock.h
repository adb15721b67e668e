// A tick clock that runs the line simulator: every idle turn of a wait moves virtual time on
// by one tick and lets the simulator carry what is due, so a program's waits and the lines
// run in step, in virtual time, on one thread. Tests can also have something happen at a
// given tick (bytes from the far end, say).
#pragma once

#include <functional>
#include <map>

#include "common/tick_clock.h"
#include "tools/linesim/simulator.h"

namespace qv::linesim::testing {

// 65536 / 1193180 seconds.
inline constexpr std::int64_t ns_per_tick = 54'925'494;

class DrivenClock final : public TickClock {
 public:
  explicit DrivenClock(ManualSimClock& sim_clock) : sim_clock_(sim_clock) {}
  void attach(Simulator* sim) { sim_ = sim; }

  std::uint32_t ticks() override { return static_cast<std::uint32_t>(ticks_ % ticks_per_day); }
  void idle() override { advance(1); }

  void advance(std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) {
      ++ticks_;
      sim_clock_.set(static_cast<std::int64_t>(ticks_) * ns_per_tick);
      for (auto it = actions_.begin(); it != actions_.end() && it->first <= ticks_;) {
        auto fn = std::move(it->second);
        it = actions_.erase(it);
        fn();
      }
      if (sim_ != nullptr) sim_->step(0);
    }
  }
  std::uint64_t total_ticks() const { return ticks_; }

  // Runs `fn` when the clock reaches `tick` (counted from the clock's start).
  void at(std::uint64_t tick, std::function<void()> fn) { actions_.emplace(tick, std::move(fn)); }

 private:
  ManualSimClock& sim_clock_;
  Simulator* sim_ = nullptr;
  std::uint64_t ticks_ = 0;
  std::multimap<std::uint64_t, std::function<void()>> actions_;
};

}  // namespace qv::linesim::testing
