// The terminal given back when a program ends without closing it (exit() on a fatal error,
// a fatal signal): the shell's screen and attributes come back, and what the program wrote to
// standard error meanwhile is shown below the shell's text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/terminal_checks.h"

namespace {

using namespace qv::testing;

class TerminalInTmux : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not available";
    if (::access(QV_TERMINAL_PROBE, X_OK) != 0) GTEST_SKIP() << "terminal_probe is not built";
  }
};

TEST_P(TerminalInTmux, ItsEndGivesTheShellScreenBackWithTheReport) {
  TmuxSession s(shell_around(std::string("TERM=xterm-256color ") + QV_TERMINAL_PROBE + " " + GetParam()));
  ASSERT_TRUE(s.wait_for(shell_done)) << s.capture();
  const std::string after = s.capture();
  const auto report = after.find("probe: a report written while the page was up");
  EXPECT_NE(report, std::string::npos) << after;
  EXPECT_LT(after.find(shell_before), report) << after;
  EXPECT_NE(after.find(std::string(GetParam()) == "abort" ? "EXIT=134" : "EXIT=3"), std::string::npos) << after;
  expect_shell_back(s, "PROBE PAGE");
}

INSTANTIATE_TEST_SUITE_P(WaysOut, TerminalInTmux, ::testing::Values("exit", "abort"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
