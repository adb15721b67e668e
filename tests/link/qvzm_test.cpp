// qvzm as two processes over ptys joined by the line simulator.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/link/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/linesim/sim_thread.h"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFile;
using testing::WriteFile;

// The build's qvzm: under QV_BINARY_DIR, else found from this test's own place in the build.
std::string QvzmPath() {
  if (const char* bin = std::getenv("QV_BINARY_DIR"); bin != nullptr && *bin != '\0')
    return std::string(bin) + "/tools/qvzm/qvzm";
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path().parent_path() / "tools/qvzm/qvzm").string();
}

// Starts `program` (qvzm when empty) with `args`, its standard error into `log`, its standard
// output to /dev/null, with `env` added to the environment; the process id.
pid_t Spawn(std::vector<std::string> args, const fs::path& log, const std::string& program = {},
            const std::map<std::string, std::string>& env = {}) {
  args.insert(args.begin(), program.empty() ? QvzmPath() : program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> vars = testing::environment_with(env);
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int Wait(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}



class Qvzm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(QvzmPath().c_str(), X_OK) != 0) GTEST_SKIP() << "qvzm not built";
    fs::create_directories(dir / "out");
  }
  // A cable between ports a and b, at `baud` (0: as fast as the machine goes).
  void Cable(std::int32_t baud = 0) {
    linesim::LineConfig config;
    config.baud = baud;
    config.keep_data = false;
    fs::create_directories(dir / "line");
    sim = std::make_unique<linesim::SimulatorThread>(dir / "line", config);
    ASSERT_TRUE(sim->sim().add_port("a") && sim->sim().add_port("b") && sim->sim().add_cable("a", "b"))
        << "no ptys here";
    a_path = sim->sim().device("a").string();
    b_path = sim->sim().device("b").string();
    sim->start();
  }
  const std::string& A() const { return a_path; }
  const std::string& B() const { return b_path; }

  testing::TempDir dir;
  std::unique_ptr<linesim::SimulatorThread> sim;
  std::string a_path, b_path;
};

TEST_F(Qvzm, SendsFilesWholeAndExitsZero) {
  Cable();
  std::mt19937 rng(3);
  std::vector<std::string> send = {"send", A()};
  std::vector<Bytes> data;
  for (int i = 0; i < 3; ++i) {
    Bytes b(1000 * i * i + 1);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    WriteFile(dir / ("f" + std::to_string(i)), b);
    data.push_back(b);
    send.push_back((dir / ("f" + std::to_string(i))).string());
  }
  pid_t rx = Spawn({"receive", B(), (dir / "out").string()}, dir / "rx.log");
  pid_t tx = Spawn(send, dir / "tx.log");
  EXPECT_EQ(Wait(tx), 0);
  EXPECT_EQ(Wait(rx), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(dir / "out" / ("f" + std::to_string(i))), data[i]);
}

TEST_F(Qvzm, InterruptCancelsBothEndsAndLeavesNoPartialFile) {
  // A paced line, so the transfer is surely still running when the interrupt comes.
  Cable(115200);
  Bytes big(1 << 20, 'x');
  WriteFile(dir / "big", big);
  pid_t rx = Spawn({"receive", B(), (dir / "out").string()}, dir / "rx.log");
  pid_t tx = Spawn({"send", A(), (dir / "big").string()}, dir / "tx.log");
  // Wait until data flow, then interrupt the sender.
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool started = false;
    for (auto& e : fs::directory_iterator(dir / "out")) started |= e.file_size() > 0;
    if (started) break;
  }
  ::kill(tx, SIGINT);
  EXPECT_EQ(Wait(tx), 1);
  EXPECT_EQ(Wait(rx), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 0);
}

// The size of the file that process `pid` has open in `folder`, or -1 when it has none.
std::int64_t OpenFileSizeIn(pid_t pid, const fs::path& folder) {
  std::error_code ec;
  fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    fs::path target = fs::read_symlink(it->path(), e2);
    if (!e2 && target.string().rfind(folder.string() + "/", 0) == 0) {
      struct stat st {};
      if (::stat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
    }
  }
  return -1;
}

TEST_F(Qvzm, AReceiveKilledOutrightLeavesTheFolderAsItWas) {
  Cable(115200);
  WriteFile(dir / "big", Bytes(1 << 20, 'x'));
  WriteFile(dir / "out" / "big", Bytes{'o', 'l', 'd'});
  pid_t rx = Spawn({"receive", B(), (dir / "out").string()}, dir / "rx.log");
  pid_t tx = Spawn({"send", A(), (dir / "big").string()}, dir / "tx.log");
  bool writing = false;
  for (int i = 0; i < 1000 && !writing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    writing = OpenFileSizeIn(rx, dir / "out") > 0;
  }
  EXPECT_TRUE(writing);
  ::kill(rx, SIGKILL);
  EXPECT_EQ(Wait(rx), 128 + SIGKILL);
  ::kill(tx, SIGKILL);
  Wait(tx);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadFile(dir / "out" / "big"), (Bytes{'o', 'l', 'd'}));
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A batch with a name the receiver cannot take: the other files go across, and both ends
// exit 1 saying which file was skipped.
TEST_F(Qvzm, ASkippedFileIsNamedAndMakesTheExitCodeOne) {
  Cable();
  WriteFile(dir / "a.txt", Bytes(100, 'a'));
  WriteFile(dir / "CON", Bytes(100, 'c'));
  pid_t rx = Spawn({"receive", B(), (dir / "out").string()}, dir / "rx.log");
  pid_t tx = Spawn({"send", A(), (dir / "a.txt").string(), (dir / "CON").string()}, dir / "tx.log");
  EXPECT_EQ(Wait(tx), 1);
  EXPECT_EQ(Wait(rx), 1);
  EXPECT_EQ(ReadFile(dir / "out" / "a.txt"), Bytes(100, 'a'));
  EXPECT_NE(ReadText(dir / "rx.log").find("qvzm: skipped CON: a device name"), std::string::npos) << ReadText(dir / "rx.log");
  EXPECT_NE(ReadText(dir / "tx.log").find("the receiver declined 1"), std::string::npos) << ReadText(dir / "tx.log");
}

// When the line goes (the simulator ends), a receiver says so at once, not after its
// time-outs.
TEST_F(Qvzm, ADeadLineIsNoticedAtOnce) {
  Cable();
  pid_t rx = Spawn({"receive", B(), (dir / "out").string()}, dir / "rx.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  sim.reset();
  EXPECT_EQ(Wait(rx), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(ReadText(dir / "rx.log").find("carrier lost"), std::string::npos) << ReadText(dir / "rx.log");
}

// The README's example of two processes over a simulated line, run as it stands there, with
// the build's folder for "build/" and a scratch folder for "/tmp/".
TEST_F(Qvzm, TheReadmesTwoProcessExampleWorks) {
  const std::string readme = ReadText(fs::path(QV_TEST_SOURCE_DIR) / "README.md");
  const auto intro = readme.find("Two processes over a simulated line");
  ASSERT_NE(intro, std::string::npos);
  const auto begin = readme.find("```sh\n", intro);
  const auto end = readme.find("```\n", begin + 6);
  ASSERT_NE(end, std::string::npos);
  std::string script = readme.substr(begin + 6, end - begin - 6);
  auto replace = [&script](const std::string& from, const std::string& to) {
    for (auto at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size()))
      script.replace(at, from.size(), to);
  };
  // The scratch folder first: the build's own path may lie under /tmp/ too (a clean checkout).
  replace("/tmp/", dir.path().string() + "/");
  replace("build/", std::string(QV_TEST_BINARY_DIR) + "/");
  replace(" README.md", " " + std::string(QV_TEST_SOURCE_DIR) + "/README.md");
  auto run = testing::run_program("/bin/sh", {"-c", script}, {}, std::chrono::seconds(60));
  EXPECT_EQ(run.exit_code, 0) << script << "\n" << run.err;
  EXPECT_EQ(ReadText(dir / "in" / "README.md"), readme);
}

// The benchmark, interrupted, leaves no scratch folder behind.
TEST(ZmBench, AnInterruptRemovesItsFolder) {
  const std::string bench = std::string(QV_TEST_BINARY_DIR) + "/bench/link/zm_bench";
  if (::access(bench.c_str(), X_OK) != 0) GTEST_SKIP() << "zm_bench not built";
  testing::TempDir tmp;
  fs::create_directories(tmp / "t");
  pid_t pid = Spawn({"--quick", "--line", "9600"}, tmp / "log", bench, {{"TMPDIR", (tmp / "t").string()}});
  // Wait until it has made its folder, then interrupt it.
  for (int i = 0; i < 3000 && fs::is_empty(tmp / "t"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::is_empty(tmp / "t"));
  ::kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 128 + SIGINT);
  EXPECT_TRUE(fs::is_empty(tmp / "t"));
}

TEST_F(Qvzm, MissingFileIsAnErrorBeforeAnythingIsSent) {
  Cable();
  EXPECT_EQ(Wait(Spawn({"send", A(), (dir / "absent").string()}, dir / "tx.log")), 1);
  EXPECT_EQ(Wait(Spawn({"frobnicate", A()}, dir / "tx.log")), 2);
}

}  // namespace
}  // namespace qv
