// A simulator that runs on the steady clock in a thread of its own, for programs, tests and
// benchmarks that speak through its ports from their own threads. Ports, cables and modems
// are set up through sim() before start(); the log is read after stop().
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

#include "tools/linesim/simulator.h"

namespace qv::linesim {

class SimulatorThread {
 public:
  SimulatorThread(std::filesystem::path dir, const LineConfig& config);
  ~SimulatorThread();  // stops the thread
  SimulatorThread(const SimulatorThread&) = delete;
  SimulatorThread& operator=(const SimulatorThread&) = delete;

  Simulator& sim() { return sim_; }
  void start();
  void stop();

 private:
  SteadySimClock clock_;
  Simulator sim_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qv::linesim
