// Two pty pairs joined by a relay thread that copies whatever one master end gives to the
// other: a direct cable between the two slave paths, as fast as the machine goes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/serial/pty.h"

namespace qv::testing {

class PtyRelay {
 public:
  // Null-safe: ok() is false when the system gives no ptys.
  PtyRelay();
  ~PtyRelay();
  PtyRelay(const PtyRelay&) = delete;
  PtyRelay& operator=(const PtyRelay&) = delete;

  bool ok() const { return a_ && b_; }
  const std::string& path_a() const { return a_->slave_path(); }
  const std::string& path_b() const { return b_->slave_path(); }

 private:
  void Run();
  std::unique_ptr<serial::PtyPair> a_, b_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qv::testing
