// Every tool and benchmark answers its command line alike: --help prints the usage on standard
// output and exits 0; a bad argument prints one line and the usage on standard error and exits
// 2; a failure while it runs prints its one line alone and exits 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

using qv::testing::run_program;

// The name is also the start of the expected error line and of the usage, and the suffix of the
// test name, so it may hold only letters, digits and underscores.
struct Tool {
  std::string name;
  std::string path;  // below the build folder
  std::vector<std::string> bad;  // a bad value or an argument too many ("@": a scratch folder)
  // Compared in full, between "name: " and the line end. It does not pass through here(), so an
  // "@" in it would stay as it is.
  std::string bad_says;
};

const Tool tools[] = {
    {"qv_dbdemo", "tools/dbdemo/qv_dbdemo", {"extra"}, "unexpected argument extra"},
    {"qv_kitdemo", "tools/kitdemo/qv_kitdemo", {"extra"}, "unexpected argument extra"},
    {"vvdc", "tools/vvdc/vvdc", {"--dump"}, "missing value after --dump"},
    {"pcshell", "tools/pcshell/pcshell", {"--drive"}, "missing value after --drive"},
    {"linesim", "tools/linesim/linesim", {"--dir", "@", "--baud", "abc"},
     "--baud takes a whole number from 0 to 10000000, not \"abc\""},
    {"qvzm", "tools/qvzm/qvzm", {"--baud", "fast", "send", "x", "y"},
     "--baud takes 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200, not \"fast\""},
    {"purge", "utils/purge", {"-x"}, "unknown option -x"},
    {"serial_bench", "bench/serial/serial_bench", {"extra"}, "unexpected argument extra"},
    {"zm_bench", "bench/link/zm_bench", {"--line", "abc"}, "--line takes 9600, 115200 or 0 (unthrottled), not \"abc\""},
    {"db_bench", "bench/database/db_bench", {"--only=mine"},
     "--only takes ours, sqlite, bdb, sqlite-cached or bdb-cached, not \"mine\""},
    {"db_crash", "bench/database/db_crash", {"--only=all"}, "--only takes add, mix or full, not \"all\""},
};

// A failure met while the tool runs.
struct Failure {
  std::string name;
  std::string path;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  // Unlike Tool::bad_says this is only searched for, and its "@" is replaced first, so it can name
  // paths in the scratch folder.
  std::string says;  // a part of the one line it prints
};

// The scratch folder is new and empty, so "@/none" is a path that does not exist, and a bare "@"
// gives a folder where the tool wants a file. qv_kitdemo needs no arguments to fail, as
// run_program() gives it /dev/null and pipes instead of a terminal.
const Failure failures[] = {
    {"qv_dbdemo", "tools/dbdemo/qv_dbdemo", {}, {{"TMPDIR", "@/none"}},
     "qv_dbdemo: no temporary folder: TMPDIR=@/none: No such file or directory"},
    {"qv_kitdemo", "tools/kitdemo/qv_kitdemo", {}, {}, "qv_kitdemo: needs a terminal"},
    {"vvdc", "tools/vvdc/vvdc", {"--dump", "@"}, {}, "@: is a folder"},
    {"pcshell", "tools/pcshell/pcshell", {"--commands", "@"}, {}, "pcshell: @: is a folder"},
    {"linesim", "tools/linesim/linesim", {"--dir", "@/none/line", "--cable", "a,b"}, {},
     "linesim: @/none/line: No such file or directory"},
    {"qvzm", "tools/qvzm/qvzm", {"receive", "@/none", "@"}, {}, "@/none"},
    {"serial_bench", "bench/serial/serial_bench", {}, {{"TMPDIR", "@/none"}},
     "serial_bench: no temporary folder: TMPDIR=@/none: No such file or directory"},
    {"zm_bench", "bench/link/zm_bench", {"--quick"}, {{"TMPDIR", "@/none"}},
     "zm_bench: no temporary folder: TMPDIR=@/none: No such file or directory"},
    {"db_bench", "bench/database/db_bench", {}, {{"TMPDIR", "@/none"}},
     "db_bench: no temporary folder: TMPDIR=@/none: No such file or directory"},
    {"db_crash", "bench/database/db_crash", {}, {{"TMPDIR", "@/none"}},
     "db_crash: no temporary folder: TMPDIR=@/none: No such file or directory"},
};

// A case is named by its tool, in test names and messages.
void PrintTo(const Tool& t, std::ostream* os) { *os << t.name; }
// googletest finds these overloads through the namespace of their argument, so they must stay in
// the same one as Tool and Failure.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

// The program's path in the build, or empty when it is not built here.
std::string built(const std::string& path) {
  // An empty result makes the tests skip, so a build without some of the tools still passes.
  std::string p = std::string(QV_TEST_BINARY_DIR) + "/" + path;
  return ::access(p.c_str(), X_OK) == 0 ? p : std::string();
}

// "@" in a text stands for the scratch folder.
std::string here(std::string s, const std::filesystem::path& scratch) {
  // The search goes on after the inserted path, so an "@" in the path itself is not replaced
  // again, which would never end. With scratch "/tmp/q", "@/none" becomes "/tmp/q/none" and the
  // next search starts at 6.
  for (auto at = s.find('@'); at != std::string::npos; at = s.find('@', at + scratch.string().size()))
    s.replace(at, 1, scratch.string());
  return s;
}
std::vector<std::string> here(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  std::vector<std::string> r;
  for (const auto& a : args) r.push_back(here(a, scratch));
  return r;
}

// googletest makes a new fixture object for each test, so each one has its own scratch folder and
// looks up the path afresh.
class ToolCommandLine : public ::testing::TestWithParam<Tool> {
 protected:
  // A skip here keeps the test body from running, so the bodies can rely on a path that is not
  // empty.
  void SetUp() override {
    path = built(GetParam().path);
    if (path.empty()) GTEST_SKIP() << GetParam().name << " is not built here";
  }
  // Runs the tool a second time, so the error tests compare with the usage it prints now and no
  // copy of that text has to be kept here.
  std::string usage() { return run_program(path, {"--help"}).out; }
  std::string path;
  qv::testing::TempDir scratch;
};

TEST_P(ToolCommandLine, HelpPrintsTheUsageOnStandardOutput) {
  for (const char* help : {"--help", "-h"}) {
    auto run = run_program(path, {help});
    EXPECT_EQ(run.exit_code, 0) << help;
    // rfind() with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(run.out.rfind("usage: " + GetParam().name, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST_P(ToolCommandLine, AnUnknownOptionGivesOneLineAndTheUsageOnStandardError) {
  auto run = run_program(path, {"--no-such-option"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  // The whole text is compared, so a second message or a missing line end fails too.
  EXPECT_EQ(run.err, GetParam().name + ": unknown option --no-such-option\n" + usage());
}

TEST_P(ToolCommandLine, ABadArgumentGivesOneLineAndTheUsageOnStandardError) {
  auto run = run_program(path, here(GetParam().bad, scratch.path()));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, GetParam().name + ": " + GetParam().bad_says + "\n" + usage());
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolCommandLine, ::testing::ValuesIn(tools),
                         [](const ::testing::TestParamInfo<Tool>& info) { return info.param.name; });

// There is no SetUp() here, so the test body looks up the program and skips by itself.
class ToolFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(ToolFailure, IsOneLineWithoutTheUsage) {
  const std::string path = built(GetParam().path);
  if (path.empty()) GTEST_SKIP() << GetParam().name << " is not built here";
  qv::testing::TempDir scratch;
  std::map<std::string, std::string> env;
  // Only the values have their "@" replaced. An empty map leaves the tool with this process's own
  // environment.
  for (const auto& [k, v] : GetParam().env) env[k] = here(v, scratch.path());
  auto run = run_program(path, here(GetParam().args, scratch.path()), env);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // This must stop the test: on an empty string find() gives npos and size() - 1 wraps round to
  // the same value, so the next check would pass.
  ASSERT_FALSE(run.err.empty());
  // The first line end must be the last character, which allows exactly one line and rules out a
  // usage after it.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find(here(GetParam().says, scratch.path())), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolFailure, ::testing::ValuesIn(failures),
                         [](const ::testing::TestParamInfo<Failure>& info) { return info.param.name; });

}  // namespace
}  // namespace qv
