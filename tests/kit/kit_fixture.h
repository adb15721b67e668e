// A started kit on a memory renderer, a scripted key queue and a manual clock, and memory
// files read from texts for the choice lists and the help window.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/tick_clock.h"
#include "platform/kit/kit.h"
#include "platform/kit/memory_file.h"
#include "platform/textscreen/memory_renderer.h"
#include "platform/textscreen/scripted_keys.h"
#include "tests/support/temp_dir.h"

namespace qv::kit::testing {

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  // (Re)starts the kit on the test's devices with a memory budget (0: the kit's default).
  void start(std::size_t memory_limit = 0) {
    if (kit_started()) kit_shutdown();
    kit_devices d;
    d.renderer = &screen;
    d.keys = &keys;
    d.clock = &clock;
    d.memory_limit = memory_limit;
    ASSERT_EQ(kit_startup(d), 1);
  }
  void TearDown() override { kit_shutdown(); }

  std::string row(int r) const { return screen.row_text(r); }

  // A memory file of `rows` rows of `width` characters holding `text`, read from a file.
  std::unique_ptr<memory_file> memory_file_of(const std::string& text, std::uint16_t rows = 50,
                                              std::uint16_t width = 80) {
    const auto path = dir / ("mf" + std::to_string(files++) + ".txt");
    std::ofstream(path, std::ios::binary) << text;
    auto mf = memfile_define(rows, width);
    EXPECT_EQ(mf_rd(path.string(), *mf), 1);
    return mf;
  }

  ts::MemoryRenderer screen;
  ts::ScriptedKeys keys;
  ManualTickClock clock{0, 1};
  qv::testing::TempDir dir;
  int files = 0;
};

}  // namespace qv::kit::testing
