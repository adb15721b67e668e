/*
 * Each end reads from one direction's queue and writes to the other's, so a byte written at one
 * end passes through that direction's faults before the other end can read it. Queues, faults,
 * logs and the carrier flag are shared under one mutex, and one condition variable wakes both
 * readers waiting for bytes and writers waiting for room. Waits are divided by the time scale and
 * the tick count is multiplied by it, so both ends see consistent time. Once the carrier is off,
 * nothing here turns it on again.
 */
#include "tests/link/memory_line.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qv::testing {

using Clock = std::chrono::steady_clock;

struct MemoryLine::Direction {
  std::deque<std::uint8_t> queue;
  std::size_t capacity;
  LineFaults faults;
  std::mt19937_64 rng{1};
  std::int64_t through = 0;
  std::vector<std::uint8_t> log;
};

class MemoryLine::End final : public ByteChannel {
 public:
  End(MemoryLine& line, Direction& in, Direction& out) : line_(line), in_(in), out_(out) {}

  int ReadChar() override {
    std::lock_guard lock(line_.mu_);
    return PopLocked();
  }

  int ReadCharTimed(std::int32_t ms) override {
    std::unique_lock lock(line_.mu_);
    // The predicate guards against wake-ups meant for a writer, since both kinds of waiter share
    // the condition variable.
    line_.cv_.wait_for(lock, Scaled(ms), [&] { return !in_.queue.empty(); });
    return PopLocked();
  }

  std::int32_t RxUsed() override {
    std::lock_guard lock(line_.mu_);
    return static_cast<std::int32_t>(in_.queue.size());
  }

  // A copy of the first bytes that wait: the writer may add to the queue meanwhile.
  const_byte_span Waiting() override {
    std::lock_guard lock(line_.mu_);
    std::size_t n = std::min<std::size_t>(in_.queue.size(), kPeekMax);
    // The span points into this end's own buffer, so it holds only until the next call of Waiting.
    peek_.assign(in_.queue.begin(), in_.queue.begin() + static_cast<std::ptrdiff_t>(n));
    return peek_;
  }

  void Skip(std::size_t n) override {
    std::lock_guard lock(line_.mu_);
    n = std::min(n, in_.queue.size());
    in_.queue.erase(in_.queue.begin(), in_.queue.begin() + static_cast<std::ptrdiff_t>(n));
    line_.cv_.notify_all();
  }

  void DrainInput() override {
    std::lock_guard lock(line_.mu_);
    in_.queue.clear();
    line_.cv_.notify_all();
  }

  int WriteChar(std::uint8_t b) override {
    // Takes no lock here, because WriteBuffer locks the mutex and it is not recursive.
    int rc = WriteBuffer(const_byte_span(&b, 1));
    return rc;
  }

  int WriteBuffer(const_byte_span bytes) override {
    std::lock_guard lock(line_.mu_);
    std::size_t n = 0;
    for (; n < bytes.size(); ++n) {
      // Without carrier a full queue does not stop the loop, as Put then queues nothing. With
      // carrier and no faults, 10000 bytes into an empty queue of 8192 leave a count of 8192 and
      // return kTxFull.
      if (line_.carrier_ && out_.queue.size() >= out_.capacity) break;
      Put(bytes[n]);
    }
    last_count_ = static_cast<std::int32_t>(n);
    line_.cv_.notify_all();
    return n == bytes.size() ? 0 : kTxFull;
  }

  int LastStatus() const override { return last_status_; }
  void SetLastStatus(int code) override { last_status_ = code; }
  std::int32_t LastCount() const override { return last_count_; }
  void SetLastCount(std::int32_t n) override { last_count_ = n; }

  int CarrierDetect() override {
    std::lock_guard lock(line_.mu_);
    return line_.carrier_ ? 0x80 : 0;
  }

  void WaitTicks(int n) override {
    if (n > 0) std::this_thread::sleep_for(Scaled(kMsPerTick * n));
  }

  void WaitForRoom(std::size_t) override {
    std::unique_lock lock(line_.mu_);
    // Waits one scaled tick at most and ends at the first free place, whatever room was asked for,
    // so the caller must still check the write's count.
    line_.cv_.wait_for(lock, Scaled(kMsPerTick), [&] { return out_.queue.size() < out_.capacity; });
  }

  std::uint32_t Ticks() override {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
    // Multiplies by the scale that Scaled divides by: at 25, 40 real milliseconds count as 1000.
    return static_cast<std::uint32_t>(us * line_.time_scale_ / (kMsPerTick * 1000));
  }

 private:
  std::chrono::microseconds Scaled(std::int64_t ms) const {
    return std::chrono::microseconds(ms * 1000 / line_.time_scale_);
  }

  // The caller holds the mutex.
  int PopLocked() {
    if (in_.queue.empty()) return kNoByte;
    int c = in_.queue.front();
    in_.queue.pop_front();
    line_.cv_.notify_all();
    return c;
  }

  // One byte onto the line, through its faults; without carrier it goes nowhere.
  void Put(std::uint8_t b) {
    out_.log.push_back(b);
    if (!line_.carrier_) return;
    const LineFaults& f = out_.faults;
    ++out_.through;
    // With a limit of 100, bytes 1 to 100 pass and byte 101 takes the carrier down and is lost
    // itself.
    if (f.carrier_lost_after >= 0 && out_.through > f.carrier_lost_after) {
      line_.carrier_ = false;
      return;
    }
    if (f.drop > 0 || f.noise > 0) {
      std::uniform_real_distribution<double> chance(0.0, 1.0);
      // One draw decides both faults: with drop 0.1 and noise 0.2, below 0.1 loses the byte and
      // from 0.1 to 0.3 changes it. The XOR value is 1 to 255, so a noisy byte always differs.
      double r = chance(out_.rng);
      if (r < f.drop) return;
      if (r < f.drop + f.noise) b = static_cast<std::uint8_t>(b ^ (1 + out_.rng() % 255));
    }
    out_.queue.push_back(b);
  }

  static constexpr std::size_t kPeekMax = 256;

  MemoryLine& line_;
  std::vector<std::uint8_t> peek_;
  Direction& in_;
  Direction& out_;
  int last_status_ = 0;
  std::int32_t last_count_ = 0;
  Clock::time_point start_ = Clock::now();
};

MemoryLine::MemoryLine(int time_scale, std::size_t capacity)
    : time_scale_(time_scale < 1 ? 1 : time_scale),
      a_to_b_(std::make_unique<Direction>()),
      b_to_a_(std::make_unique<Direction>()) {
  a_to_b_->capacity = capacity;
  b_to_a_->capacity = capacity;
  // The directions must exist first, since the ends keep references to them.
  a_ = std::make_unique<End>(*this, *b_to_a_, *a_to_b_);
  b_ = std::make_unique<End>(*this, *a_to_b_, *b_to_a_);
}

// Defined here, where Direction and End are complete types, as unique_ptr needs to delete them.
MemoryLine::~MemoryLine() = default;

ByteChannel& MemoryLine::a() { return *a_; }
ByteChannel& MemoryLine::b() { return *b_; }

void MemoryLine::set_faults_from_a(const LineFaults& f) {
  std::lock_guard lock(mu_);
  a_to_b_->faults = f;
  // Restarts the random stream, but the count of bytes gone through carries on.
  a_to_b_->rng.seed(f.seed);
}

void MemoryLine::set_faults_from_b(const LineFaults& f) {
  std::lock_guard lock(mu_);
  b_to_a_->faults = f;
  // A different seed keeps the two directions from repeating the same faults when given the same
  // plan.
  b_to_a_->rng.seed(f.seed * 7919 + 1);
}

void MemoryLine::drop_carrier() {
  std::lock_guard lock(mu_);
  carrier_ = false;
  cv_.notify_all();
}

bool MemoryLine::carrier() const {
  std::lock_guard lock(mu_);
  return carrier_;
}

std::vector<std::uint8_t> MemoryLine::written_by_a() const {
  std::lock_guard lock(mu_);
  return a_to_b_->log;
}

std::vector<std::uint8_t> MemoryLine::written_by_b() const {
  std::lock_guard lock(mu_);
  return b_to_a_->log;
}

}  // namespace qv::testing
