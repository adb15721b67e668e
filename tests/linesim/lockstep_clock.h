// A tick clock for programs on several threads that talk through the line simulator in
// virtual time: the clock moves on one tick, and the simulator carries what is due then, only
// when every thread that takes part is waiting on it (or has left). A thread that works
// holds time still, as if the machine were infinitely fast, so what the line does does not
// depend on how busy the machine is.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "common/tick_clock.h"
#include "tests/linesim/driven_clock.h"
#include "tools/linesim/simulator.h"

namespace qv::linesim::testing {

class LockstepClock final : public TickClock {
 public:
  LockstepClock(ManualSimClock& sim_clock, int participants)
      : sim_clock_(sim_clock), participants_(participants) {}
  void attach(Simulator* sim) { sim_ = sim; }

  std::uint32_t ticks() override { return static_cast<std::uint32_t>(ticks_.load() % ticks_per_day); }

  // The calling thread waits for time to move; the last one to wait moves it.
  void idle() override {
    std::unique_lock lock(mu_);
    if (++idle_ >= participants_) {
      advance_locked();
      return;
    }
    const std::uint64_t generation = generation_;
    // A thread that never waits would hold the others for ever: after a while of real time,
    // time moves anyway.
    if (!cv_.wait_for(lock, std::chrono::seconds(2), [&] { return generation_ != generation; }))
      advance_locked();
  }

  // The calling thread takes no further part.
  void leave() {
    std::lock_guard lock(mu_);
    if (--participants_ > 0 && idle_ >= participants_) advance_locked();
  }

  std::uint64_t total_ticks() const { return ticks_.load(); }

 private:
  void advance_locked() {
    const std::uint64_t t = ++ticks_;
    sim_clock_.set(static_cast<std::int64_t>(t) * ns_per_tick);
    if (sim_ != nullptr) sim_->step(0);
    idle_ = 0;
    ++generation_;
    cv_.notify_all();
  }

  ManualSimClock& sim_clock_;
  Simulator* sim_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  int participants_;
  int idle_ = 0;
  std::uint64_t generation_ = 0;
  std::atomic<std::uint64_t> ticks_{0};
};

}  // namespace qv::linesim::testing
