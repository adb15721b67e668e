// The link layer under test: the screen kit on a memory screen, keys that come at given
// ticks, and one driven clock for the kit, the timers and the ports (and the line simulator
// when a test has one).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "link/scom.h"
#include "link/sec_timer.h"
#include "platform/kit/kit_screen.h"
#include "platform/textscreen/bios_keys.h"
#include "platform/textscreen/memory_renderer.h"
#include "tests/linesim/driven_clock.h"

namespace qv::testing {

// Keys that the operator presses at set ticks of the driven clock.
class TimedKeys final : public ts::KeyInput {
 public:
  explicit TimedKeys(const linesim::testing::DrivenClock& clock) : clock_(clock) {}
  // The key with kit code `kit_code` is pressed at `tick`.
  void at(std::uint64_t tick, int kit_code) {
    keys_.emplace(tick, ts::bios_key_word(kit_code).value_or(static_cast<std::uint16_t>(kit_code)));
  }
  void word_at(std::uint64_t tick, std::uint16_t word) { keys_.emplace(tick, word); }
  std::optional<std::uint16_t> poll_key() override {
    if (keys_.empty() || keys_.begin()->first > clock_.total_ticks()) return std::nullopt;
    std::uint16_t w = keys_.begin()->second;
    keys_.erase(keys_.begin());
    return w;
  }
  std::size_t pending() const { return keys_.size(); }

 private:
  const linesim::testing::DrivenClock& clock_;
  std::multimap<std::uint64_t, std::uint16_t> keys_;
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::kit_devices d;
    d.renderer = &screen_;
    d.keys = &keys_;
    d.clock = &clock_;
    ASSERT_EQ(kit::kit_startup(d), 1);
    set_link_clock(&clock_);
  }
  void TearDown() override {
    kit::kit_shutdown();
    set_link_clock(nullptr);
    set_carrier_guard(0);
  }

  std::uint64_t now() const { return clock_.total_ticks(); }
  // Whether the screen shows `text` anywhere.
  bool on_screen(std::string_view text) const { return screen_.text().find(text) != std::string::npos; }

  linesim::ManualSimClock sim_clock_;
  linesim::testing::DrivenClock clock_{sim_clock_};
  TimedKeys keys_{clock_};
  ts::MemoryRenderer screen_;
};

inline constexpr int key_escape = 27;
inline constexpr int key_enter = 13;
inline constexpr int key_f1 = 315;

}  // namespace qv::testing
