// A started kit on a memory renderer, a scripted key queue and a manual clock.
#pragma once

#include <gtest/gtest.h>

#include "common/tick_clock.h"
#include "platform/kit/kit.h"
#include "platform/textscreen/memory_renderer.h"
#include "platform/textscreen/scripted_keys.h"

namespace qv::kit::testing {

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_devices d;
    d.renderer = &screen;
    d.keys = &keys;
    d.clock = &clock;
    ASSERT_EQ(kit_startup(d), 1);
  }
  void TearDown() override { kit_shutdown(); }

  std::string row(int r) const { return screen.row_text(r); }

  ts::MemoryRenderer screen;
  ts::ScriptedKeys keys;
  ManualTickClock clock{0, 1};
};

}  // namespace qv::kit::testing
