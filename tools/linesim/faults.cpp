/*
 * Tries the faults for each byte in a fixed order, burst, drop, flip, and applies at most one. A
 * rate of zero draws no number, so switching a fault on or off also shifts the draws after it.
 */
#include "tools/linesim/faults.h"

namespace qv::linesim {

FaultInjector::FaultInjector(const FaultPlan& plan, std::uint64_t stream)
    : plan_(plan), rng_(plan.seed * 0x9E3779B97F4A7C15ull + stream) {}

bool FaultInjector::apply(std::uint8_t& b, FaultKind& kind) {
  kind = FaultKind::none;
  if (!plan_.any_noise()) return true;
  if (burst_left_ == 0 && plan_.burst_rate > 0 && chance_(rng_) < plan_.burst_rate)
    burst_left_ = plan_.burst_length;
  if (burst_left_ > 0) {
    // The byte that starts a burst is its first, so a length of 8 replaces that byte and the next
    // seven.
    --burst_left_;
    b = static_cast<std::uint8_t>(rng_());
    kind = FaultKind::burst;
    return true;
  }
  if (plan_.drop_rate > 0 && chance_(rng_) < plan_.drop_rate) {
    kind = FaultKind::dropped;
    return false;
  }
  if (plan_.flip_rate > 0 && chance_(rng_) < plan_.flip_rate) {
    b ^= static_cast<std::uint8_t>(1u << (rng_() % 8));
    kind = FaultKind::flipped;
  }
  return true;
}

}  // namespace qv::linesim
