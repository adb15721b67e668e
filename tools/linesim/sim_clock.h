// The simulator's time, in nanoseconds: the steady clock when it serves real programs, a
// clock that tests move when they run it in step with their own.
#pragma once

#include <chrono>
#include <cstdint>

namespace qv::linesim {

class SimClock {
 public:
  virtual ~SimClock() = default;
  virtual std::int64_t now_ns() = 0;
};

class SteadySimClock final : public SimClock {
 public:
  std::int64_t now_ns() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

class ManualSimClock final : public SimClock {
 public:
  explicit ManualSimClock(std::int64_t start_ns = 0) : now_(start_ns) {}
  std::int64_t now_ns() override { return now_; }
  void set(std::int64_t ns) { now_ = ns; }
  void advance(std::int64_t ns) { now_ += ns; }

 private:
  std::int64_t now_;
};

inline constexpr std::int64_t ns_per_ms = 1'000'000;
inline constexpr std::int64_t ns_per_s = 1'000'000'000;

}  // namespace qv::linesim
