// The linesim program as a script uses it: the command it runs once its ports are ready, and
// one simulator per folder.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/program.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const std::string kLinesim = std::string(QV_TEST_BINARY_DIR) + "/tools/linesim/linesim";

class LinesimProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kLinesim.c_str(), X_OK) != 0) GTEST_SKIP() << "linesim not built";
  }
  qv::testing::TempDir dir;
};

// The command runs when the ports are there, and its exit status is the simulator's.
TEST_F(LinesimProgram, RunsTheCommandOnceItsPortsAreReadyAndEndsWithIt) {
  const std::string d = dir.path().string();
  auto run = qv::testing::run_program(
      kLinesim, {"--dir", d, "--cable", "a,b", "--", "sh", "-c", "test -e " + d + "/a && test -e " + d + "/b && exit 7"});
  EXPECT_EQ(run.exit_code, 7) << run.err;
  EXPECT_EQ(run.out, "port a " + d + "/a\nport b " + d + "/b\nready\n");
  // Its ports went with it.
  EXPECT_FALSE(fs::exists(dir / "a"));
}

// A simulator that fails once it has made ports removes them: a link left behind would lead a
// later program to whatever pty takes its number.
TEST_F(LinesimProgram, AFailureAfterThePortsAreMadeLeavesNoneBehind) {
  const std::string d = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--cable", "a,b", "--cable", "a,c"}, "linesim: cannot join a and c\n"},
      {{"--cable", "a,b", "--", d + "/no-such-command"}, "linesim: " + d + "/no-such-command: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--dir", d};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = qv::testing::run_program(kLinesim, args);
    EXPECT_EQ(run.exit_code, 1) << c.says;
    EXPECT_EQ(run.err, c.says);
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.says;
  }
}

// A second simulator on the same folder is refused and leaves the first one's ports alone.
TEST_F(LinesimProgram, ASecondSimulatorOnTheSameFolderIsRefused) {
  const std::string d = dir.path().string();
  const fs::path flag = dir / "go";
  e2e::Program first(kLinesim, {"--dir", d, "--cable", "a,b", "--", "sh", "-c",
                                "while [ ! -e " + flag.string() + " ]; do sleep 0.05; done"},
                     dir.path(), {}, dir / "first");
  ASSERT_TRUE(first.started());
  for (int i = 0; i < 500 && !fs::exists(dir / "b"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(dir / "b"));

  auto second = qv::testing::run_program(kLinesim, {"--dir", d, "--cable", "a,b"});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "linesim: " + d + ": in use by another linesim\n");
  EXPECT_TRUE(fs::exists(dir / "a"));
  EXPECT_TRUE(fs::exists(dir / "b"));

  std::ofstream(flag) << "";
  EXPECT_EQ(first.wait(std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace qv
