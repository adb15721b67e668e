// The pace of one direction of a wire: at a baud rate a character occupies the wire for its
// bits (start, data, parity, stop) divided by the rate, one after another. The pacer says
// when each byte starts and when it has fully arrived; with rate 0 the wire is instant.
#pragma once

#include <cstdint>

namespace qv::linesim {

class Pacer {
 public:
  Pacer(std::int32_t baud, int bits_per_char) : baud_(baud), bits_(bits_per_char) {}

  bool paced() const { return baud_ > 0; }

  // When a byte that is ready at `ready_ns` may start: at once, or when the byte before it
  // has left the wire.
  std::int64_t start_time(std::int64_t ready_ns) const {
    return paced() && free_at_ > ready_ns ? free_at_ : ready_ns;
  }

  // Puts one byte on the wire at `start_ns` (from start_time) and returns when its last bit
  // has arrived. Character times are kept exact over any run: the remainder of each division
  // is carried into the next.
  std::int64_t send(std::int64_t start_ns) {
    if (!paced()) return start_ns;
    const std::int64_t num = static_cast<std::int64_t>(bits_) * 1'000'000'000;
    std::int64_t t = num / baud_;
    remainder_ += num % baud_;
    if (remainder_ >= baud_) {
      remainder_ -= baud_;
      ++t;
    }
    free_at_ = start_ns + t;
    return free_at_;
  }

 private:
  std::int32_t baud_;
  int bits_;
  std::int64_t free_at_ = 0;
  std::int64_t remainder_ = 0;
};

}  // namespace qv::linesim
