// End to end: the kit demo in a real terminal (tmux, at 80x25 unless a test needs another
// size), driven by keys, its screen captured, and the terminal checked to be back in its
// normal mode afterwards: after a normal end, an interrupt, a stop and resume, a resize.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/tmux_session.h"

namespace {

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

// A shell line that runs the demo, then prints its exit code and the terminal's line mode
// and echo, ended by TTY-END. An interrupt ends only the demo, not the shell.
std::string demo_then_terminal_modes(const std::string& demo, const std::string& args = "") {
  return "trap : INT; TERM=xterm-256color " + demo + args +
         "; echo EXIT=\\$?; stty -a | tr -s ' ;\\n' '  ' | grep -o -e ' -*icanon' -e ' -*echo ' | tr -d '\\n'; "
         "echo ' TTY-END'; sleep 30";
}

// Each test runs the demo; it skips itself where the demo cannot run.
class KitDemoInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    demo = demo_path();
    if (demo.empty()) GTEST_SKIP() << "tmux or qv_kitdemo is not available";
  }
  std::string demo;
};

// The terminal is back in line mode with echo, on its normal screen, the cursor shown.
void expect_terminal_back(const TmuxSession& s, const std::string& after) {
  EXPECT_NE(after.find(" icanon"), std::string::npos) << after;
  EXPECT_EQ(after.find("-icanon"), std::string::npos) << after;
  EXPECT_NE(after.find(" echo"), std::string::npos) << after;
  EXPECT_EQ(after.find("-echo"), std::string::npos) << after;
  EXPECT_EQ(s.flag("alternate_on"), "0");
  EXPECT_EQ(s.flag("cursor_flag"), "1");
}

TEST_F(KitDemoInTmux, FormIsFilledAndTheTerminalComesBack) {
  TmuxSession s(demo_then_terminal_modes(demo));
  ASSERT_TRUE(s.wait_for("Kit demo")) << s.capture();
  std::string screen = s.capture();
  EXPECT_NE(screen.find("Name:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2554"), std::string::npos) << screen;  // the double-line frame

  s.keys("'Ada' Tab '42x' F10");  // 'x' is refused by the number's picture
  ASSERT_TRUE(s.wait_for("Press any key")) << s.capture();
  EXPECT_NE(s.capture().find("name=Ada number=42"), std::string::npos) << s.capture();
  s.keys("Enter");
  // The terminal's modes are printed after the exit code; wait for the whole line.
  ASSERT_TRUE(s.wait_for("TTY-END")) << s.capture();
  std::string after = s.capture();
  EXPECT_NE(after.find("kitdemo: name=Ada number=42"), std::string::npos) << after;
  EXPECT_NE(after.find("EXIT=0"), std::string::npos) << after;
  expect_terminal_back(s, after);
}

TEST_F(KitDemoInTmux, AnInterruptGivesTheTerminalBack) {
  TmuxSession s(demo_then_terminal_modes(demo));
  ASSERT_TRUE(s.wait_for("Kit demo")) << s.capture();
  s.keys("'Ada' C-c");
  ASSERT_TRUE(s.wait_for("TTY-END")) << s.capture();
  std::string after = s.capture();
  EXPECT_NE(after.find("EXIT=130"), std::string::npos) << after;
  EXPECT_NE(after.find("Name:"), std::string::npos) << after;  // the last screen stays
  expect_terminal_back(s, after);
}

TEST_F(KitDemoInTmux, TheLastScreenStaysAfterTheProgramEnds) {
  TmuxSession s(demo_then_terminal_modes(demo, " --leave-screen"));
  ASSERT_TRUE(s.wait_for("TTY-END")) << s.capture();
  std::string after = s.capture();
  EXPECT_NE(after.find("EXIT=1"), std::string::npos) << after;
  EXPECT_NE(after.find("With this window left on the screen"), std::string::npos) << after;
  expect_terminal_back(s, after);
}

TEST_F(KitDemoInTmux, ATooSmallTerminalGetsAMessageUntilItGrows) {
  TmuxSession s(demo_then_terminal_modes(demo), 60, 20);
  ASSERT_TRUE(s.wait_for("needs a terminal of at least 80 columns")) << s.capture();
  // Growing the window shows the form while the demo waits for a key.
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for("Name:")) << s.capture();
  s.resize(70, 25);
  ASSERT_TRUE(s.wait_for("needs a terminal")) << s.capture();
  s.resize(90, 30);
  ASSERT_TRUE(s.wait_for("Name:")) << s.capture();
  EXPECT_EQ(s.capture().find("needs a terminal"), std::string::npos) << s.capture();
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Press any key")) << s.capture();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("TTY-END")) << s.capture();
  expect_terminal_back(s, s.capture());
}

TEST_F(KitDemoInTmux, StoppedAndResumedItDrawsOnTheNormalScreenAgain) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is not available";
  // An interactive shell with job control, for Ctrl-Z and fg.
  TmuxSession s("HISTFILE=/dev/null PS1=READY: bash --norc --noprofile -i");
  ASSERT_TRUE(s.wait_for("READY:")) << s.capture();
  s.keys("'TERM=xterm-256color " + demo + "' Enter");
  ASSERT_TRUE(s.wait_for("Kit demo")) << s.capture();
  s.keys("C-z");
  ASSERT_TRUE(s.wait_for("Stopped")) << s.capture();
  EXPECT_EQ(s.flag("alternate_on"), "0");
  s.keys("fg Enter");
  s.keys("Bob");
  ASSERT_TRUE(s.wait_for("Name:     Bob")) << s.capture();
  EXPECT_EQ(s.flag("alternate_on"), "0");
  EXPECT_EQ(s.capture().find("Stopped"), std::string::npos) << s.capture();  // all painted again
  s.keys("Escape");
  ASSERT_TRUE(s.wait_for("Press any key")) << s.capture();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for("kitdemo: left with Escape")) << s.capture();
  s.keys("\"stty -a | tr -s ' ;\\\\n' '  ' | grep -o -e ' -*icanon' -e ' -*echo ' | tr -d '\\\\n'; echo ' TTY''-END'\" Enter");  // the marker is not in the line typed
  ASSERT_TRUE(s.wait_for("TTY-END")) << s.capture();
  expect_terminal_back(s, s.capture());
}

}  // namespace
