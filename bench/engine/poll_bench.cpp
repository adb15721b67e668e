// poll_bench: the activity run at its line rate. quorvane at a hub polls 20 stores, each a
// quorvane in store mode in a folder of its own, on cables held to 115200 baud by the line
// simulator: each store gets 64 KiB and gives 64 KiB. Then the same activity runs again with
// every file identical at both ends, so nothing but the messages crosses the line.
//
// The hub has four ports, so the stores take turns on four cables: store n is on COM((n-1)%4+1),
// and the store after it on that cable is started once it has ended its session (three other
// stores are called in between).
//
// For each run it prints the wall time, the time the file bytes need at the line rate (10 bits
// a byte), their ratio, and the time per store beyond the line time, and then that time less
// the 3-second pause with which the hub ends each store event. Targets: the first run at least
// 85% of the line limit, the rerun under one second per store; a missed target is a line at
// the end. The exit code says whether both runs were correct: every program ended with 0,
// every file arrived whole, and the rerun moved no file.
//
//   poll_bench            20 stores, 64 KiB each way (about five minutes)
//   poll_bench --quick    4 stores, 16 KiB each way (seconds)
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "tests/e2e/program.h"
#include "tools/linesim/sim_thread.h"

namespace {

namespace fs = std::filesystem;
using qv::e2e::Program;
using qv::e2e::file_text;
using Clock = std::chrono::steady_clock;

const char usage[] =
    "usage: poll_bench [--quick]\n"
    "  Runs an activity over 20 stores on cables at 115200 baud, 64 KiB to send and 64 KiB to\n"
    "  receive per store, then again with every file identical, and prints the wall time, the\n"
    "  line time of the bytes moved, their ratio and the time per store beyond it.\n"
    "  --quick   4 stores and 16 KiB each way\n";

const std::string binary_dir = QV_BINARY_DIR;
constexpr int baud = 115200;
constexpr int ports = 4;
constexpr double end_pause = 3.0;  // seconds the hub waits after each "end_session"

std::atomic<bool> interrupted{false};
void on_signal(int) { interrupted = true; }

std::string id_of(int n) {
  char id[16];
  std::snprintf(id, sizeof id, "%03d", n);
  return id;
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The poll's folders, its line and its programs; the folder goes at the end.
class Bench {
 public:
  Bench(int stores, std::size_t size) : stores_(stores), size_(size) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_poll_bench.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a folder in " + pattern);
    dir_ = pattern;
  }
  ~Bench() {
    stores_running_.clear();
    sim_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void set_up() {
    fs::create_directories(dir_ / "line");
    folder(hub());
    tool({"--dir", hub().string(), "setup"});
    std::string seed;
    for (int n = 1; n <= stores_; ++n) {
      const fs::path s = store(n);
      folder(s);
      tool({"--dir", s.string(), "setup", "port=COM1", "connect=Y", "baud_rate=" + std::to_string(baud)});
      seed += "store " + id_of(n) + "\n  port COM" + std::to_string((n - 1) % ports + 1) +
              "\n  connect Y\n  baud_rate " + std::to_string(baud) + "\n";
      write_file(hub() / ("P." + id_of(n)), random_bytes(size_, static_cast<unsigned>(n)));
      write_file(s / "SALES.DAT", random_bytes(size_, static_cast<unsigned>(1000 + n)));
    }
    seed += "filelist OUT\n  file P.# PRICES.DAT Y\nfilelist IN\n  file SALES.DAT SALES.# Y\n";
    seed += "activity BENCH\n  beg_time ASAP\n  log_name BENCH.LOG\n  timeout 10\n  retries 0\n";
    for (int n = 1; n <= stores_; ++n) seed += "  event " + id_of(n) + " OUT IN\n";
    write_file(dir_ / "seed.txt", seed);
    tool({"--dir", hub().string(), "seed", (dir_ / "seed.txt").string()});

    qv::linesim::LineConfig config;
    config.baud = baud;
    config.keep_data = false;
    sim_ = std::make_unique<qv::linesim::SimulatorThread>(dir_ / "line", config);
    for (int p = 1; p <= ports; ++p) {
      const std::string h = "hub" + std::to_string(p), s = "cable" + std::to_string(p);
      if (!sim_->sim().add_port(h) || !sim_->sim().add_port(s) || !sim_->sim().add_cable(h, s))
        fail("no ptys for the line simulator");
    }
    sim_->start();
  }

  // One run of the activity: its wall time in seconds, or a negative value when it went wrong
  // (what went wrong is printed).
  double run(int number) {
    std::atomic<bool> stores_ok{true};
    std::atomic<bool> hub_done{false};
    std::thread stores([&] { stores_ok = serve_stores(number, hub_done); });
    std::map<std::string, std::string> env;
    for (int p = 1; p <= ports; ++p)
      env["QV_COM" + std::to_string(p)] = sim_->sim().device("hub" + std::to_string(p)).string();
    // Store mode logs its start once it waits: the first four must wait before the hub calls.
    for (int n = 1; n <= std::min(ports, stores_); ++n) wait_for_log(n, number);
    const auto start = Clock::now();
    Program hub_program(quorvane(), {"BENCH"}, hub(), env, dir_ / ("hub" + std::to_string(number)));
    while (hub_program.running() && !interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int code = interrupted ? -1 : hub_program.wait(std::chrono::seconds(1));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    hub_done = true;
    stores.join();
    if (interrupted) return -1;
    if (code != 0) {
      std::printf("run %d: the hub ended with %d: %s%s\n", number, code, hub_program.out().c_str(),
                  hub_program.err().c_str());
      return -1;
    }
    return stores_ok ? wall : -1;
  }

  // Whether every file is whole at its destination with the same bytes as its source.
  bool files_whole() const {
    bool ok = true;
    for (int n = 1; n <= stores_; ++n) {
      if (file_text(store(n) / "PRICES.DAT") != file_text(hub() / ("P." + id_of(n)))) {
        std::printf("store %s: PRICES.DAT is not the hub's P.%s\n", id_of(n).c_str(), id_of(n).c_str());
        ok = false;
      }
      if (file_text(hub() / ("SALES." + id_of(n))) != file_text(store(n) / "SALES.DAT")) {
        std::printf("hub: SALES.%s is not store %s's SALES.DAT\n", id_of(n).c_str(), id_of(n).c_str());
        ok = false;
      }
    }
    return ok;
  }

  // The byte counts that the second run logged: all zero when nothing moved.
  bool rerun_moved_nothing() const {
    const std::string log = file_text(hub() / "BENCH.LOG");
    const std::size_t second = log.rfind("Begin activity");
    int files = 0;
    for (std::size_t at = log.find("Bytes: ", second); at != std::string::npos; at = log.find("Bytes: ", at + 1)) {
      ++files;
      if (log.compare(at, 9, "Bytes: 0\n") != 0) {
        std::printf("the rerun moved a file: %s\n", log.substr(log.rfind('\n', at) + 1, 80).c_str());
        return false;
      }
    }
    if (files != 2 * stores_) std::printf("the rerun logged %d files, not %d\n", files, 2 * stores_);
    return files == 2 * stores_;
  }

 private:
  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "poll_bench: %s\n", why.c_str());
    std::exit(1);
  }

  static std::string quorvane() { return binary_dir + "/ui/quorvane"; }
  fs::path hub() const { return dir_ / "hub"; }
  fs::path store(int n) const { return dir_ / ("s" + id_of(n)); }

  void folder(const fs::path& f) const {
    fs::create_directories(f);
    std::error_code ec;
    fs::copy_file(binary_dir + "/data/qvscreen.vvd", f / "qvscreen.vvd", ec);
    if (ec) fail("cannot copy " + binary_dir + "/data/qvscreen.vvd: " + ec.message());
  }

  void tool(const std::vector<std::string>& args) {
    Program p(binary_dir + "/tools/qvdb/qvdb", args, dir_, {}, dir_ / ("qvdb" + std::to_string(tools_++)));
    if (p.wait(std::chrono::seconds(60)) != 0) fail("qvdb " + args.back() + " failed: " + p.err());
  }

  // Waits until store n's log shows it waiting in this run (its n-th "Waiting for connect.").
  void wait_for_log(int n, int run_number) const {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
      const std::string log = file_text(store(n) / "STORE.LOG");
      int begun = 0;
      for (std::size_t at = log.find("Waiting for connect."); at != std::string::npos;
           at = log.find("Waiting for connect.", at + 1))
        ++begun;
      if (begun >= run_number || Clock::now() > deadline || interrupted) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  Program* start_store(int n, int run_number) {
    const int cable = (n - 1) % ports + 1;
    auto p = std::make_unique<Program>(
        quorvane(), std::vector<std::string>{"/s", "STORE.LOG"}, store(n),
        std::map<std::string, std::string>{{"QV_COM1", sim_->sim().device("cable" + std::to_string(cable)).string()}},
        dir_ / ("store" + id_of(n) + "_" + std::to_string(run_number)));
    Program* started = p.get();
    stores_running_.push_back(std::move(p));
    return started;
  }

  // Runs the stores in turn on each cable; true when every one ended with 0.
  bool serve_stores(int run_number, const std::atomic<bool>& hub_done) {
    stores_running_.clear();
    std::vector<Program*> on_cable(ports, nullptr);
    std::vector<int> store_on_cable(ports, 0);
    for (int c = 0; c < ports && c < stores_; ++c) {
      on_cable[static_cast<std::size_t>(c)] = start_store(c + 1, run_number);
      store_on_cable[static_cast<std::size_t>(c)] = c + 1;
    }
    bool ok = true;
    int ended = 0;
    while (ended < stores_ && !interrupted) {
      bool any = false;
      for (int c = 0; c < ports; ++c) {
        Program* p = on_cable[static_cast<std::size_t>(c)];
        if (p == nullptr || p->running()) continue;
        any = true;
        ++ended;
        const int n = store_on_cable[static_cast<std::size_t>(c)];
        const int code = p->wait(std::chrono::seconds(1));
        if (code != 0) {
          std::printf("run %d: store %s ended with %d: %s\n", run_number, id_of(n).c_str(), code, p->out().c_str());
          ok = false;
        }
        on_cable[static_cast<std::size_t>(c)] = nullptr;
        if (n + ports <= stores_) {
          on_cable[static_cast<std::size_t>(c)] = start_store(n + ports, run_number);
          store_on_cable[static_cast<std::size_t>(c)] = n + ports;
        }
      }
      // A hub that has ended leaves the stores it never reached waiting: they are stopped.
      if (hub_done && !any) {
        for (Program* p : on_cable)
          if (p != nullptr && p->running()) {
            p->stop();
            ok = false;
          }
        if (std::all_of(on_cable.begin(), on_cable.end(), [](Program* p) { return p == nullptr || !p->running(); }) &&
            ended < stores_) {
          std::printf("run %d: only %d of %d stores were served\n", run_number, ended, stores_);
          return false;
        }
      }
      if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ok;
  }

  int stores_;
  std::size_t size_;
  fs::path dir_;
  std::unique_ptr<qv::linesim::SimulatorThread> sim_;
  std::vector<std::unique_ptr<Program>> stores_running_;
  int tools_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  qv::CommandLine cl(argc, argv, "poll_bench", usage);
  int stores = 20;
  std::size_t size = 64 * 1024;
  while (cl.next()) {
    if (cl.is("--quick")) {
      stores = 4;
      size = 16 * 1024;
    } else {
      cl.unknown();
    }
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  std::printf("poll_bench: %d stores on cables at %d baud (4 hub ports, the stores in turn), %zu KiB to send and\n"
              "%zu KiB to receive per store; then the same activity with every file identical\n\n",
              stores, baud, size / 1024, size / 1024);
  std::fflush(stdout);
  Bench bench(stores, size);
  bench.set_up();

  const double line_seconds = 2.0 * static_cast<double>(size) * stores * 10.0 / baud;
  const double first = bench.run(1);
  bool correct = first >= 0 && bench.files_whole();
  const double rerun = interrupted ? -1 : bench.run(2);
  correct = correct && rerun >= 0 && bench.rerun_moved_nothing() && bench.files_whole();
  if (interrupted) {
    std::printf("interrupted\n");
    return 130;
  }

  std::printf("%-7s %9s %9s %9s %18s\n", "run", "wall s", "line s", "of line", "beyond, per store");
  std::vector<std::string> missed;
  if (first >= 0) {
    const double ratio = line_seconds / first;
    std::printf("%-7s %9.1f %9.1f %8.1f%% %16.2f s\n", "first", first, line_seconds, 100 * ratio,
                (first - line_seconds) / stores);
    if (ratio < 0.85) missed.push_back("the first run is not at 85% of the line limit");
  }
  if (rerun >= 0) {
    std::printf("%-7s %9.1f %9.1f %9s %16.2f s\n", "rerun", rerun, 0.0, "-", rerun / stores);
    if (rerun / stores >= 1.0) missed.push_back("the rerun takes 1 s or more per store");
  }
  if (first >= 0 && rerun >= 0)
    std::printf("\nEach store event ends with the run's 3-second pause after \"end_session\"; beyond that pause\n"
                "the first run takes %.2f s and the rerun %.2f s per store.\n",
                std::max(0.0, (first - line_seconds) / stores - end_pause), std::max(0.0, rerun / stores - end_pause));
  std::printf("\ntargets: the first run at least 85%% of the line limit; the rerun under 1 s per store\n");
  for (const std::string& m : missed) std::printf("missed: %s\n", m.c_str());
  if (!correct) std::printf("the runs were not correct (see above)\n");
  return correct ? 0 : 1;
}
