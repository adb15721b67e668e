// Two ends of an in-memory serial line for running the transfer engine in-process: bounded
// queues in each direction, seeded noise and drops, carrier loss after a set number of bytes,
// and a time scale that shortens every wait so time-outs cost milliseconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "link/byte_channel.h"

namespace qv::testing {

struct LineFaults {
  double noise = 0;              // chance per byte of a changed byte
  double drop = 0;               // chance per byte of a lost byte
  std::uint64_t seed = 1;
  std::int64_t carrier_lost_after = -1;  // bytes through this direction, then no carrier
};

class MemoryLine {
 public:
  // `time_scale` divides every wait; `capacity` bounds each direction's queue.
  explicit MemoryLine(int time_scale = 25, std::size_t capacity = 8192);
  ~MemoryLine();
  MemoryLine(const MemoryLine&) = delete;
  MemoryLine& operator=(const MemoryLine&) = delete;

  ByteChannel& a();
  ByteChannel& b();

  // Faults on the bytes that end a (or b) writes.
  void set_faults_from_a(const LineFaults& f);
  void set_faults_from_b(const LineFaults& f);
  void drop_carrier();
  bool carrier() const;

  // Everything an end wrote, before faults.
  std::vector<std::uint8_t> written_by_a() const;
  std::vector<std::uint8_t> written_by_b() const;

  struct Direction;
  class End;

 private:
  friend class End;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool carrier_ = true;
  int time_scale_;
  std::unique_ptr<Direction> a_to_b_;
  std::unique_ptr<Direction> b_to_a_;
  std::unique_ptr<End> a_;
  std::unique_ptr<End> b_;
};

}  // namespace qv::testing
