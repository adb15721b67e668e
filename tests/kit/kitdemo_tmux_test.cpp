// End to end: the kit demo in a real terminal (tmux, at 80x25 unless a test needs another
// size), driven by keys, its screen captured, and the shell's screen, attributes and line
// mode checked to be back afterwards: after a normal end, an interrupt, a fatal end, a stop
// and resume, a resize.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/terminal_checks.h"
#include "tests/support/tmux_session.h"

namespace {

using qv::testing::expect_shell_back;
using qv::testing::shell_around;
using qv::testing::shell_before;
using qv::testing::shell_done;
using qv::testing::TmuxSession;

// The demo's path, or empty when it cannot run here.
std::string demo_path() {
  if (!qv::testing::tmux_available()) return {};
#ifdef QV_KITDEMO_PATH
  std::string demo = QV_KITDEMO_PATH;
#else
  const char* bin = std::getenv("QV_BINARY_DIR");
  if (!bin) return {};
  std::string demo = std::string(bin) + "/tools/kitdemo/qv_kitdemo";
#endif
  return ::access(demo.c_str(), X_OK) == 0 ? demo : std::string();
}

// Each test runs the demo; it skips itself where the demo cannot run.
class KitDemoInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    demo = demo_path();
    if (demo.empty()) GTEST_SKIP() << "tmux or qv_kitdemo is not available";
  }
  // The demo run by the shell between its markers.
  std::string around(const std::string& args = "") const { return shell_around("TERM=xterm-256color " + demo + args); }
  std::string demo;
};

// A text that only the demo's page shows.
constexpr char page_title[] = "Kit demo 1.0";

TEST_F(KitDemoInTmux, FormIsFilledAndTheShellScreenComesBack) {
  TmuxSession s(around());
  ASSERT_TRUE(s.wait_for(page_title)) << s.capture();
  EXPECT_EQ(s.flag("alternate_on"), "1");
  std::string screen = s.capture();
  EXPECT_NE(screen.find("Name:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2554"), std::string::npos) << screen;  // the double-line frame
  EXPECT_EQ(screen.find(shell_before), std::string::npos) << screen;

  s.keys("'Ada' Tab '42x' F10");  // 'x' is refused by the number's picture
  ASSERT_TRUE(s.wait_for("Press any key")) << s.capture();
  EXPECT_NE(s.capture().find("name=Ada number=42"), std::string::npos) << s.capture();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for(shell_done)) << s.capture();
  std::string after = s.capture();
  EXPECT_NE(after.find("kitdemo: name=Ada number=42"), std::string::npos) << after;
  EXPECT_NE(after.find("EXIT=0"), std::string::npos) << after;
  expect_shell_back(s, page_title);
}

TEST_F(KitDemoInTmux, AnInterruptGivesTheShellScreenBack) {
  TmuxSession s(around());
  ASSERT_TRUE(s.wait_for(page_title)) << s.capture();
  s.keys("'Ada' C-c");
  ASSERT_TRUE(s.wait_for(shell_done)) << s.capture();
  EXPECT_NE(s.capture().find("EXIT=130"), std::string::npos) << s.capture();
  expect_shell_back(s, page_title);
}

TEST_F(KitDemoInTmux, AFatalEndPrintsItsReportOnTheShellScreen) {
  TmuxSession s(around(" --fatal"));
  ASSERT_TRUE(s.wait_for(shell_done)) << s.capture();
  const std::string after = s.capture();
  EXPECT_NE(after.find("EXIT=1"), std::string::npos) << after;
  const auto report = after.find("Error 2: Error opening file\nOpening library /dev/null/kitdemo.vvd\nIn module kitdemo line ");
  EXPECT_NE(report, std::string::npos) << after;
  EXPECT_LT(after.find(shell_before), report) << after;  // below what the shell printed before
  expect_shell_back(s, "\u2588");  // the error window's solid border is gone with the page
}

TEST_F(KitDemoInTmux, ATooSmallTerminalGetsAMessageAndKeysTypedAtItAreDropped) {
  TmuxSession s(around(), 60, 20);
  ASSERT_TRUE(s.wait_for("needs a terminal of at least 80 columns")) << s.capture();
  s.keys("'abc' Escape");  // not for the form, which cannot be seen
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for("Name:")) << s.capture();
  std::string screen = s.capture();
  EXPECT_EQ(screen.find("abc"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Press any key"), std::string::npos) << screen;
  s.resize(70, 25);
  ASSERT_TRUE(s.wait_for("needs a terminal")) << s.capture();
  // Back to the page's own size: tmux, grown past the size it had when the page went up,
  // copies cells of the alternate screen into the normal one when the program leaves it.
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for("Name:")) << s.capture();
  EXPECT_EQ(s.capture().find("needs a terminal"), std::string::npos) << s.capture();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Press any key")) << s.capture();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for(shell_done)) << s.capture();
  expect_shell_back(s, page_title);
}

TEST_F(KitDemoInTmux, StoppedItShowsTheShellAndResumedItsPageAgain) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is not available";
  // An interactive shell with job control, for Ctrl-Z and fg.
  TmuxSession s("HISTFILE=/dev/null PS1=READY: bash --norc --noprofile -i");
  ASSERT_TRUE(s.wait_for("READY:")) << s.capture();
  s.keys(std::string("'echo ") + shell_before + "; TERM=xterm-256color " + demo + "' Enter");
  ASSERT_TRUE(s.wait_for(page_title)) << s.capture();
  s.keys("C-z");
  ASSERT_TRUE(s.wait_for("Stopped")) << s.capture();
  EXPECT_EQ(s.flag("alternate_on"), "0");
  EXPECT_EQ(s.capture().find(page_title), std::string::npos) << s.capture();
  s.keys("fg Enter");
  s.keys("Bob");
  ASSERT_TRUE(s.wait_for("Name:     Bob")) << s.capture();
  EXPECT_EQ(s.flag("alternate_on"), "1");
  EXPECT_EQ(s.capture().find("Stopped"), std::string::npos) << s.capture();  // all painted again
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Press any key")) << s.capture();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("kitdemo: left with Escape")) << s.capture();
  // The marker is not in the line typed.
  s.keys("\"stty -a | tr -s ' ;\\\\n' '  ' | grep -o -e ' -*icanon' -e ' -*echo ' | tr -d '\\\\n'; echo ' TTY''-END'\" Enter");
  ASSERT_TRUE(s.wait_for(shell_done)) << s.capture();
  expect_shell_back(s, page_title);
}

}  // namespace
