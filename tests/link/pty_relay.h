// Two pty pairs joined by a relay thread: a cable between two device paths. Unpaced, it
// passes bytes as fast as the machine goes; paced, it holds each direction to a baud rate,
// can add the line simulator's faults, and keeps the line status block beside each path so
// the serial kit keeps no more on its way than a real line would.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/serial/line_status.h"
#include "platform/serial/pty.h"
#include "tools/linesim/faults.h"

namespace qv::testing {

struct RelayOptions {
  std::int32_t baud = 0;            // 0: unpaced
  int bits_per_char = 10;
  linesim::FaultPlan faults;        // the same plan on both directions, each its own stream
  std::filesystem::path folder;     // paced: where the device links and status blocks go
};

class PtyRelay {
 public:
  explicit PtyRelay(const RelayOptions& options = {});
  ~PtyRelay();
  PtyRelay(const PtyRelay&) = delete;
  PtyRelay& operator=(const PtyRelay&) = delete;

  // False when the system gives no ptys (or the links cannot be made).
  bool ok() const { return ok_; }
  // The device paths of the two ends.
  const std::string& path_a() const { return path_a_; }
  const std::string& path_b() const { return path_b_; }
  // Bytes the line lost or changed.
  std::uint64_t faults() const { return faults_; }

 private:
  void Run();
  RelayOptions options_;
  std::unique_ptr<serial::PtyPair> a_, b_;
  std::unique_ptr<serial::LineStatusWriter> status_a_, status_b_;
  std::string path_a_, path_b_;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> faults_{0};
  std::thread thread_;
};

}  // namespace qv::testing
