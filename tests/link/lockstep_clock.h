// A tick clock for threads that each run one end of a line in one process, on the line
// simulator, in virtual time. Time moves on only when every member thread waits (calls idle)
// and the simulator has carried nothing for a few rounds, so a byte still crossing the kernel's
// ptys is never overtaken by the clock: an end's time-out cannot run out because the other end
// was slow, however loaded the machine. The simulator is driven only here, one round at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "common/tick_clock.h"
#include "tests/linesim/driven_clock.h"
#include "tools/linesim/simulator.h"

namespace qv::testing {

// The line's side of a clock whose rounds end when its member threads have all waited: each
// round lets the simulator carry what has come, and time moves on a tick once nothing has
// moved for a few rounds. The clock calls it with its lock held.
class LineRounds {
 public:
  explicit LineRounds(linesim::ManualSimClock& sim_clock) : sim_clock_(sim_clock) {}
  void attach(linesim::Simulator* sim) { sim_ = sim; }
  std::uint64_t total_ticks() const { return ticks_.load(); }

  void finish_round() {
    if (sim_ != nullptr) sim_->step(1);  // carries what has come, and waits a moment for more
    const std::size_t now = traffic();
    if (now != seen_) {
      seen_ = now;
      quiet_ = 0;
    } else if (++quiet_ >= quiet_rounds) {
      quiet_ = 0;
      advance();
      seen_ = traffic();
    }
  }

  void advance() {
    const std::uint64_t t = ++ticks_;
    sim_clock_.set(static_cast<std::int64_t>(t) * linesim::testing::ns_per_tick);
    if (sim_ != nullptr) sim_->step(0);
  }

 private:
  // Rounds in which nothing moved before time moves on.
  static constexpr int quiet_rounds = 2;

  std::size_t traffic() const { return sim_ != nullptr ? sim_->log().entries().size() : 0; }

  linesim::ManualSimClock& sim_clock_;
  linesim::Simulator* sim_ = nullptr;
  std::atomic<std::uint64_t> ticks_{0};
  std::size_t seen_ = 0;
  int quiet_ = 0;
};

class LockstepClock final : public TickClock {
 public:
  explicit LockstepClock(linesim::ManualSimClock& sim_clock) : rounds_(sim_clock) {}
  void attach(linesim::Simulator* sim) { rounds_.attach(sim); }

  std::uint32_t ticks() override { return static_cast<std::uint32_t>(rounds_.total_ticks() % ticks_per_day); }
  std::uint64_t total_ticks() const { return rounds_.total_ticks(); }

  void idle() override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!member_) {
      // A thread outside the run (the test before or after it) moves time itself.
      if (members_ == 0) rounds_.advance();
      return;
    }
    ++idle_;
    if (idle_ >= members_) {
      finish_round();
      return;
    }
    const std::uint64_t round = round_;
    changed_.wait(lock, [&] { return round_ != round; });
  }

  // Counts `n` threads in before they start, so that time waits for the ones that have not
  // yet come; each then comes as a Member made with `reserved`.
  void reserve(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    members_ += n;
  }

  // The calling thread takes part in the run while this lives.
  class Member {
   public:
    explicit Member(LockstepClock& c, bool reserved = false) : c_(c) {
      std::lock_guard<std::mutex> lock(c_.mutex_);
      if (!reserved) ++c_.members_;
      member_ = true;
    }
    ~Member() {
      std::lock_guard<std::mutex> lock(c_.mutex_);
      member_ = false;
      --c_.members_;
      if (c_.members_ > 0 && c_.idle_ >= c_.members_) c_.finish_round();
    }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

   private:
    LockstepClock& c_;
  };

 private:
  // Called with the lock held once every member waits.
  void finish_round() {
    rounds_.finish_round();
    idle_ = 0;
    ++round_;
    changed_.notify_all();
  }

  LineRounds rounds_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int members_ = 0;
  int idle_ = 0;
  std::uint64_t round_ = 0;
  static inline thread_local bool member_ = false;
};

}  // namespace qv::testing
