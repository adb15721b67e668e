// The resident installed on a simulated PC, a client that writes its requests as one-line
// scripts, and what the tests look at: the cells of the video page, the arena's chain.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "screenres/arena.h"
#include "screenres/client/request_script.h"
#include "tests/screenres/ksc_machine.h"

namespace qv::ksc::testing {

class ScreenMachine : public KscMachine {
 public:
  explicit ScreenMachine(std::string_view options = "", pc::MachineConfig c = {}) : KscMachine(std::move(c)) {
    input().tick_when_empty(1u << 24);  // SL's pause waits on the clock
    installed = start(options).how == pc::TerminationType::resident;
  }

  std::uint16_t req(std::string_view line) {
    const std::string error = prepare_request(client(), line);
    EXPECT_EQ(error, "") << line;
    return client().call();
  }
  ts::Cell cell(int row, int col) { return m().video().display().at(row, col); }
  std::string text_at(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s.push_back(static_cast<char>(cell(row, c).ch));
    return s;
  }
  // The video memory of the page on show.
  std::vector<std::uint8_t> video_bytes() {
    auto b = m().video().display().bytes();
    return {b.begin(), b.end()};
  }
  // The arena's blocks as tag and size, from its start.
  std::vector<std::pair<char, int>> arena() {
    std::vector<std::pair<char, int>> out;
    for (const ArenaBlock& b : arena_blocks(resident())) out.emplace_back(static_cast<char>(b.tag), b.size);
    return out;
  }

  bool installed = false;
};

class ScreenTest : public ::testing::Test, public ScreenMachine {
 protected:
  void SetUp() override { ASSERT_TRUE(installed); }
};

}  // namespace qv::ksc::testing
