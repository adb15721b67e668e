// Faults a line can add to the data it carries, drawn from a seeded generator one byte at a
// time in stream order, so a run with the same seed and the same bytes goes wrong the same
// way however the bytes were cut into reads.
#pragma once

#include <cstdint>
#include <random>

namespace qv::linesim {

struct FaultPlan {
  std::uint64_t seed = 1;
  double flip_rate = 0;          // chance per byte that one of its bits is flipped
  double burst_rate = 0;         // chance per byte that a burst of noise starts there
  int burst_length = 8;          // bytes a burst replaces with noise
  double drop_rate = 0;          // chance per byte that it is lost
  std::int64_t cut_after = -1;   // the carrier is lost after this many data bytes; -1 never

  bool any_noise() const { return flip_rate > 0 || burst_rate > 0 || drop_rate > 0; }
};

// What became of one byte.
enum class FaultKind : std::uint8_t { none, flipped, burst, dropped };

class FaultInjector {
 public:
  // `stream` tells the two directions of a line apart, so each has its own sequence.
  FaultInjector(const FaultPlan& plan, std::uint64_t stream);

  // Applies the plan to one byte; false when the byte is lost.
  bool apply(std::uint8_t& b, FaultKind& kind);

 private:
  FaultPlan plan_;
  std::mt19937_64 rng_;
  std::uniform_real_distribution<double> chance_{0.0, 1.0};
  int burst_left_ = 0;
};

}  // namespace qv::linesim
