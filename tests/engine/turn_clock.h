// A tick clock for two ends of a line in one process that share the screen kit: the member
// threads run one at a time, each until its next idle turn, when it hands over to the next.
// Once every member has had its turn, the line simulator carries what they wrote, and time
// moves on by a tick when nothing has moved for a few rounds. So nothing the threads share
// (the kit, the transfer hooks) is ever used by two of them at once, and no time-out runs out
// because the other end or the kernel's ptys were slow.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/tick_clock.h"
#include "tests/link/lockstep_clock.h"

namespace qv::engine::testing {

class TurnClock final : public TickClock {
 public:
  explicit TurnClock(linesim::ManualSimClock& sim_clock) : rounds_(sim_clock) {}
  void attach(linesim::Simulator* sim) { rounds_.attach(sim); }

  std::uint32_t ticks() override { return static_cast<std::uint32_t>(rounds_.total_ticks() % ticks_per_day); }

  void idle() override {
    std::unique_lock<std::mutex> lock(mutex_);
    const int me = member_id_;
    if (me < 0) {
      // A thread outside the run (the test before or after it) moves time itself.
      if (order_.empty()) rounds_.advance();
      return;
    }
    if (static_cast<int>(order_.size()) >= expected_ && ++idled_ >= static_cast<int>(order_.size())) {
      idled_ = 0;
      rounds_.finish_round();
    }
    pass_turn(me);
    changed_.wait(lock, [&] { return turn_ == me; });
  }

  // Rounds wait until `n` members have come, so that the first does not run alone.
  void expect(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_ = n;
  }

  // The calling thread takes its turns while this lives.
  class Member {
   public:
    explicit Member(TurnClock& c) : c_(c) {
      std::unique_lock<std::mutex> lock(c_.mutex_);
      id_ = c_.next_id_++;
      c_.order_.push_back(id_);
      member_id_ = id_;
      if (c_.turn_ < 0) c_.turn_ = id_;
      c_.changed_.wait(lock, [&] { return c_.turn_ == id_; });
    }
    ~Member() {
      std::lock_guard<std::mutex> lock(c_.mutex_);
      auto at = std::find(c_.order_.begin(), c_.order_.end(), id_);
      const std::size_t index = static_cast<std::size_t>(at - c_.order_.begin());
      c_.order_.erase(at);
      member_id_ = -1;
      if (c_.expected_ > 0) --c_.expected_;
      c_.idled_ = 0;
      if (c_.turn_ == id_) c_.turn_ = c_.order_.empty() ? -1 : c_.order_[index % c_.order_.size()];
      c_.changed_.notify_all();
    }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

   private:
    TurnClock& c_;
    int id_ = -1;
  };

 private:
  void pass_turn(int me) {
    auto at = std::find(order_.begin(), order_.end(), me);
    const std::size_t next = (static_cast<std::size_t>(at - order_.begin()) + 1) % order_.size();
    turn_ = order_[next];
    changed_.notify_all();
  }

  qv::testing::LineRounds rounds_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> order_;
  int turn_ = -1;
  int next_id_ = 0;
  int expected_ = 0;
  int idled_ = 0;
  static inline thread_local int member_id_ = -1;
};

}  // namespace qv::engine::testing
