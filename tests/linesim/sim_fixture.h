// A simulator in a scratch folder, run in virtual time by the ports' own waits, with helpers
// to speak and listen through kit ports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/serial/serial_port.h"
#include "tests/linesim/driven_clock.h"
#include "tests/support/temp_dir.h"
#include "tools/linesim/simulator.h"

namespace qv::linesim::testing {

class SimTest : public ::testing::Test {
 protected:
  void make(const LineConfig& c = {}) {
    sim_ = std::make_unique<Simulator>(dir_.path(), c, sim_clock_);
    clock_.attach(sim_.get());
  }

  // Ports "a" and "b" joined by a cable, open as a_ and b_.
  void cable(const LineConfig& c = {}) {
    make(c);
    ASSERT_TRUE(sim_->add_port("a"));
    ASSERT_TRUE(sim_->add_port("b"));
    ASSERT_TRUE(sim_->add_cable("a", "b"));
    a_ = open("a", c.baud > 0 ? c.baud : 9600);
    b_ = open("b", c.baud > 0 ? c.baud : 9600);
  }

  // Ports "hub" and "store", each behind a modem (the store's as given), open as hub_ and store_.
  void modems(const LineConfig& c, const ModemConfig& store_modem) {
    make(c);
    ASSERT_TRUE(sim_->add_port("hub"));
    ASSERT_TRUE(sim_->add_port("store"));
    ASSERT_TRUE(sim_->add_modem("hub", {}));
    ASSERT_TRUE(sim_->add_modem("store", store_modem));
    hub_ = open("hub", c.baud > 0 ? c.baud : 9600);
    store_ = open("store", c.baud > 0 ? c.baud : 9600);
  }

  std::unique_ptr<serial::SerialPort> open(const std::string& name, std::int32_t baud = 9600) {
    auto p = serial::OpenDevicePort(sim_->device(name).string(), 0, {baud, 'N', 8, 1}, clock_);
    EXPECT_TRUE(p->is_open()) << name << ": " << p->last_status();
    return p;
  }

  static void send(serial::SerialPort& p, std::string_view text) {
    ASSERT_EQ(p.WriteBuffer({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), 0);
  }

  // Everything the port receives within `ticks` ticks.
  std::string collect(serial::SerialPort& p, std::uint64_t ticks) {
    std::string got;
    std::uint64_t end = clock_.total_ticks() + ticks;
    while (clock_.total_ticks() < end) {
      int b = p.ReadCharTimed(55);
      if (b >= 0) got.push_back(static_cast<char>(b));
    }
    return got;
  }

  // Reads until `text` has come (true) or `ticks` ticks have passed; what was read is kept in
  // `seen`.
  bool wait_for(serial::SerialPort& p, std::string_view text, std::uint64_t ticks,
                std::string* seen = nullptr) {
    std::string got;
    std::uint64_t end = clock_.total_ticks() + ticks;
    bool found = false;
    while (!found && clock_.total_ticks() < end) {
      int b = p.ReadCharTimed(55);
      if (b >= 0) got.push_back(static_cast<char>(b));
      found = got.find(text) != std::string::npos;
    }
    if (seen != nullptr) *seen = got;
    return found;
  }

  void pass(std::uint64_t ticks) { clock_.advance(ticks); }

  qv::testing::TempDir dir_;
  ManualSimClock sim_clock_;
  DrivenClock clock_{sim_clock_};
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<serial::SerialPort> a_;  // declared after the simulator: closed before it goes
  std::unique_ptr<serial::SerialPort> b_;
  std::unique_ptr<serial::SerialPort> hub_;
  std::unique_ptr<serial::SerialPort> store_;
};

}  // namespace qv::linesim::testing
