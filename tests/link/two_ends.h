// A hub and a store in one process: two session ends on ports "hub" (COM1) and "store" (COM2)
// of the line simulator, joined by a cable, each end run in a thread of its own on one
// lockstep clock. No screen kit runs, so no wait stops at a keyboard.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "link/scom.h"
#include "link/sec_timer.h"
#include "link/session.h"
#include "link/transfer_hooks.h"
#include "tests/link/lockstep_clock.h"
#include "tests/support/temp_dir.h"
#include "tools/linesim/simulator.h"

namespace qv::testing {

class TwoEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "hub");
    std::filesystem::create_directories(dir_ / "store");
    std::filesystem::create_directories(dir_ / "line");
    set_link_clock(&clock_);
    // The engine's routines print; these ends run without one.
    set_progress_hook([](const TransferContext&) {});
    set_status_hook([](std::string_view) {});
  }
  void TearDown() override {
    close_line();
    set_link_clock(nullptr);
    set_progress_hook({});
    set_status_hook({});
    set_key_hooks({}, {});
    set_abort_prompt_hook({});
    ::unsetenv("QV_COM1");
    ::unsetenv("QV_COM2");
  }

  // The line and both ends' ports, opened for the session at `baud` (the line carries at that
  // rate when `paced`).
  void line(std::int32_t baud = 9600, bool paced = false, linesim::LineConfig config = {}) {
    if (paced) config.baud = baud;
    sim_ = std::make_unique<linesim::Simulator>(dir_ / "line", config, sim_clock_);
    ASSERT_TRUE(sim_->add_port("hub") && sim_->add_port("store") && sim_->add_cable("hub", "store"))
        << "no ptys here";
    clock_.attach(sim_.get());
    ::setenv("QV_COM1", sim_->device("hub").c_str(), 1);
    ::setenv("QV_COM2", sim_->device("store").c_str(), 1);
    ASSERT_EQ(open_session_port(hub_, "COM1", baud, 8, 'N', 1), 0);
    ASSERT_EQ(open_session_port(store_, "COM2", baud, 8, 'N', 1), 0);
  }

  // Closes both ports and takes the line away, so that a test can set up another.
  void close_line() {
    hub_port_.reset();
    store_port_.reset();
    clock_.attach(nullptr);
    sim_.reset();
  }

  // Runs the two ends at once, each as a member of the clock, and waits for both.
  void run(const std::function<void()>& hub_end, const std::function<void()>& store_end) {
    clock_.reserve(2);
    std::thread store([&] {
      LockstepClock::Member m(clock_, true);
      on_store_ = true;
      store_end();
    });
    {
      LockstepClock::Member m(clock_, true);
      hub_end();
    }
    store.join();
  }

  // Raw bytes from one end's port, as a peer that speaks no session would write them.
  static void put(serial::SerialPort& port, std::string_view bytes) {
    for (char c : bytes) port_putc(port, static_cast<std::uint8_t>(c));
    wait_sent(port);
  }
  // Every byte the port receives within `seconds`.
  static std::string take_for(serial::SerialPort& port, std::int32_t seconds) {
    std::string got;
    sec_timer t;
    timer_start(t, seconds);
    for (;;) {
      int b = port_getc_timed(port, timer_remaining(t));
      if (b < 0) return got;
      got.push_back(static_cast<char>(b));
    }
  }

  TempDir dir_;
  linesim::ManualSimClock sim_clock_;
  LockstepClock clock_{sim_clock_};
  std::unique_ptr<linesim::Simulator> sim_;
  std::unique_ptr<serial::SerialPort> hub_port_;
  std::unique_ptr<serial::SerialPort> store_port_;
  std::int32_t hub_timeout_ = 10;
  std::int32_t store_timeout_ = 10;
  Session hub_{hub_port_, hub_timeout_, dir_ / "hub"};
  Session store_{store_port_, store_timeout_, dir_ / "store"};
  // True in the store's thread, for hooks that act at one end only.
  static inline thread_local bool on_store_ = false;
};

}  // namespace qv::testing
