// A hub and two stores as real processes: the folders hub, s007 and s012 (each with the screen
// library and a settings file, the hub's tables seeded by qvdb), the line simulator joining
// the hub's COM1 to store 007 and its COM2 to store 012, quorvane in store mode at the stores
// and quorvane running an activity at the hub. The world's folders are all that lies in its
// root; the simulator's ports, its traffic log and the programs' output are kept elsewhere.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/program.h"
#include "tests/support/temp_dir.h"

namespace qv::e2e {

inline const std::string binary_dir = QV_TEST_BINARY_DIR;
inline const std::string quorvane_path = binary_dir + "/ui/quorvane";
inline const std::string qvdb_path = binary_dir + "/tools/qvdb/qvdb";
inline const std::string linesim_path = binary_dir + "/tools/linesim/linesim";

// The world of the tests: two stores on cables, the lists and the activity NIGHT.
inline const char* const cable_seed =
    "store 007\n  name Harbour Street\n  port COM1\n  connect Y\n"
    "store 012\n  name Mill Lane\n  port COM2\n  connect Y\n"
    "filelist SEND1\n  file PRICES.DAT - Y\n  file MSG.# MSG.TXT Y\n  file NOTE.TXT - N\n"
    "filelist RECV1\n  file SALES.DAT SALES.# Y\n"
    "activity NIGHT\n  beg_time ASAP\n  log_name NIGHT.LOG\n  timeout 5\n  retries 1\n"
    "  event 007 SEND1 RECV1\n  event 012 SEND1 RECV1\n";

inline constexpr std::size_t prices_size = 20000;

struct FileFacts {
  std::uintmax_t size = 0;
  std::int64_t mtime = 0;  // seconds
  bool operator==(const FileFacts&) const = default;
};
using Snapshot = std::map<std::string, FileFacts>;

struct HubRun {
  int exit_code = -1;
  std::string out, err;
};

class PollWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"hub", "s007", "s012"}) fs::create_directories(root_ / f);
    fs::create_directories(scratch_ / "line");
  }
  void TearDown() override {
    stores_.clear();
    if (line_) line_->stop();
  }

  fs::path hub() const { return root_ / "hub"; }
  fs::path store(const std::string& id) const { return root_ / ("s" + id); }

  // The three folders with their screen library and settings, the hub's tables, and the files
  // the lists move, each with a time stamp on an odd second.
  void build_world(const std::string& seed = cable_seed,
                   const std::vector<std::string>& store_settings = {"port=COM1", "connect=Y"}) {
    for (const fs::path& f : {hub(), store("007"), store("012")}) {
      fs::copy_file(binary_dir + "/data/qvscreen.vvd", f / "qvscreen.vvd");
      std::vector<std::string> args = {"--dir", f.string(), "setup"};
      if (f != hub()) args.insert(args.end(), store_settings.begin(), store_settings.end());
      ASSERT_EQ(tool(qvdb_path, args), 0);
    }
    write_file(scratch_ / "seed.txt", seed);
    ASSERT_EQ(tool(qvdb_path, {"--dir", hub().string(), "seed", (scratch_ / "seed.txt").string()}), 0);
    write_file(hub() / "PRICES.DAT", random_bytes(prices_size, 1));
    write_file(hub() / "MSG.007", "Store 007: new prices from Monday.\r\n");
    write_file(hub() / "MSG.012", "Store 012: the shelves in aisle 4 move.\r\n");
    write_file(store("007") / "SALES.DAT", random_bytes(6000, 7));
    write_file(store("012") / "SALES.DAT", random_bytes(7000, 12));
    for (const fs::path& p : {hub() / "PRICES.DAT", hub() / "MSG.007", hub() / "MSG.012",
                              store("007") / "SALES.DAT", store("012") / "SALES.DAT"})
      set_mtime(p, source_time);
  }

  // The line simulator with both cables (or what `ports` says), and its extra options.
  void start_line(std::vector<std::string> options = {},
                  std::vector<std::string> ports = {"--cable", "hub1,s007", "--cable", "hub2,s012"}) {
    std::vector<std::string> args = {"--dir", (scratch_ / "line").string(), "--log", (scratch_ / "traffic.log").string()};
    args.insert(args.end(), ports.begin(), ports.end());
    args.insert(args.end(), options.begin(), options.end());
    line_ = std::make_unique<Program>(linesim_path, args, scratch_.path(), std::map<std::string, std::string>{}, scratch_ / "linesim");
    ASSERT_TRUE(line_->started());
    ASSERT_TRUE(wait_for([&] { return line_->out().find("ready") != std::string::npos || !line_->running(); }))
        << "the line simulator did not start";
    ASSERT_NE(line_->out().find("ready"), std::string::npos) << line_->err();
  }

  // Store mode at a store, logging to STORE.LOG; returns once it waits for the hub.
  Program& start_store(const std::string& id, const std::string& port = "") {
    const std::size_t earlier = waiting_lines(id);
    const std::string device = port.empty() ? (scratch_ / "line" / ("s" + id)).string() : port;
    auto p = std::make_unique<Program>(quorvane_path, std::vector<std::string>{"/s", "STORE.LOG"}, store(id),
                                       std::map<std::string, std::string>{{"QV_COM1", device}},
                                       scratch_ / ("store" + id + "_" + std::to_string(stores_.size())));
    Program& started = *p;
    stores_.push_back(std::move(p));
    // The log is appended to, so an earlier run's line does not count: wait for one more.
    wait_for([&] { return waiting_lines(id) > earlier || !started.running(); });
    return started;
  }

  // How often the store's log says that store mode waits for the hub.
  std::size_t waiting_lines(const std::string& id) {
    const std::string log = file_text(store(id) / "STORE.LOG");
    std::size_t n = 0;
    for (auto at = log.find("Waiting for connect."); at != std::string::npos; at = log.find("Waiting for connect.", at + 1)) ++n;
    return n;
  }

  HubRun run_hub(const std::vector<std::string>& args, std::chrono::seconds limit = std::chrono::seconds(120)) {
    Program p(quorvane_path, args, hub(),
              {{"QV_COM1", (scratch_ / "line" / "hub1").string()}, {"QV_COM2", (scratch_ / "line" / "hub2").string()}},
              scratch_ / ("hub" + std::to_string(hub_runs_++)));
    HubRun r;
    r.exit_code = p.wait(limit);
    r.out = p.out();
    r.err = p.err();
    return r;
  }

  // Every file below the world's root, with its size and time stamp.
  Snapshot snapshot() const {
    Snapshot s;
    for (const auto& e : fs::recursive_directory_iterator(root_.path())) {
      if (!e.is_regular_file()) {
        if (!e.is_directory()) s[fs::relative(e.path(), root_.path()).string()] = {};
        continue;
      }
      s[fs::relative(e.path(), root_.path()).string()] = {e.file_size(), mtime(e.path())};
    }
    return s;
  }
  // The names whose facts differ between two snapshots, or that only one has.
  static std::vector<std::string> changed(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> out;
    for (const auto& [name, facts] : after)
      if (!before.count(name) || !(before.at(name) == facts)) out.push_back(name);
    for (const auto& [name, facts] : before)
      if (!after.count(name)) out.push_back(name + " (gone)");
    return out;
  }

  // A log with its dates and times masked.
  static std::string masked_log(const fs::path& p) {
    const std::string log = file_text(p);
    std::string out;
    std::size_t at = 0;
    while (at < log.size()) {
      std::size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(at, end - at);
      if (line.size() >= 17 && line[2] == '/' && line[5] == '/' && line[11] == ':') line.replace(0, 17, "MM/DD/YY HH:MM:SS");
      out += line + (end < log.size() ? "\n" : "");
      at = end + 1;
    }
    return out;
  }
  static std::string golden(const std::string& name) {
    return file_text(fs::path(QV_TEST_SOURCE_DIR) / "tests/e2e/golden" / name);
  }
  // Compares a log, its times masked, with its golden file. With QV_GOLDEN_OUT set to a folder,
  // a log that differs is written there under the golden file's name, for review.
  static void expect_golden(const std::string& masked, const std::string& name) {
    const std::string want = golden(name);
    EXPECT_EQ(masked, want) << name;
    if (masked != want)
      if (const char* out = std::getenv("QV_GOLDEN_OUT")) write_file(fs::path(out) / name, masked);
  }

  // The last-poll records as qvdb dumps them: by key ("NIGHT 007", "- 007", "NIGHT -"),
  // field name to value.
  std::map<std::string, std::map<std::string, std::string>> last_poll() {
    Program p(qvdb_path, {"--dir", hub().string(), "dump", "lastpoll"}, scratch_.path(), {}, scratch_ / "dump");
    EXPECT_EQ(p.wait(std::chrono::seconds(30)), 0) << p.err();
    std::map<std::string, std::map<std::string, std::string>> records;
    std::map<std::string, std::string>* current = nullptr;
    const std::string text = p.out();
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.rfind("lastpoll ", 0) == 0) {
        current = &records[line.substr(9)];
      } else if (current != nullptr && line.size() > 2) {
        const std::size_t name_end = line.find(' ', 2);
        const std::size_t value = line.find_first_not_of(' ', name_end);
        (*current)[line.substr(2, name_end - 2)] = value == std::string::npos ? "" : line.substr(value);
      }
    }
    return records;
  }
  std::string dump(const std::string& table) {
    Program p(qvdb_path, {"--dir", hub().string(), "dump", table}, scratch_.path(), {}, scratch_ / ("dump_" + table));
    EXPECT_EQ(p.wait(std::chrono::seconds(30)), 0) << p.err();
    return p.out();
  }

  // Today as the tables hold a date: the number MMDDYY.
  static std::string today_number() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return std::to_string((t.tm_mon + 1) * 10000 + t.tm_mday * 100 + t.tm_year % 100);
  }

  static std::string exit_line(int code, const std::string& text) {
    return "Quorvane exited with ERRORLEVEL = " + std::to_string(code) + ": " + text;
  }

  static std::int64_t mtime(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return -1;
    return st.st_mtime;
  }
  static void set_mtime(const fs::path& p, std::time_t t) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
  static void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  }

  template <typename F>
  static bool wait_for(F done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  int tool(const std::string& path, const std::vector<std::string>& args) {
    Program p(path, args, scratch_.path(), {}, scratch_ / ("tool" + std::to_string(tools_++)));
    const int code = p.wait(std::chrono::seconds(30));
    EXPECT_EQ(code, 0) << p.err();
    return code;
  }

  // A time stamp on an odd second, in local time: the DOS stamps keep even seconds.
  static inline const std::time_t source_time = [] {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 15;
    t.tm_hour = 10;
    t.tm_min = 20;
    t.tm_sec = 31;
    t.tm_isdst = -1;
    return std::mktime(&t);
  }();

  qv::testing::TempDir root_;
  qv::testing::TempDir scratch_;
  std::unique_ptr<Program> line_;
  std::vector<std::unique_ptr<Program>> stores_;
  int hub_runs_ = 0;
  int tools_ = 0;
};

}  // namespace qv::e2e
