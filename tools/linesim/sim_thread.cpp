#include "tools/linesim/sim_thread.h"

namespace qv::linesim {
namespace {

// How long one step waits for the ports when nothing is due: how soon a stop is seen.
constexpr int step_wait_ms = 20;

}  // namespace

SimulatorThread::SimulatorThread(std::filesystem::path dir, const LineConfig& config)
    : sim_(std::move(dir), config, clock_) {}

SimulatorThread::~SimulatorThread() { stop(); }

void SimulatorThread::start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] {
    while (!stop_) sim_.step(step_wait_ms);
  });
}

void SimulatorThread::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace qv::linesim
