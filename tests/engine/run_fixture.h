// The polling engine in one process with a scripted peer: the engine (the hub's activity run or
// store mode) on port COM1 of a cable of the line simulator, the peer on COM2 with a session of
// its own, each in a thread, taking turns on one clock that is also the screen kit's. The engine's
// folder is the current folder, with the screen library, its tables seeded by qvdb and its
// settings file; the peer's folder is "peer" beside it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/activity_log.h"
#include "engine/engine_state.h"
#include "link/scom.h"
#include "link/sec_timer.h"
#include "link/session.h"
#include "link/transfer_hooks.h"
#include "platform/kit/kit_screen.h"
#include "platform/textscreen/bios_keys.h"
#include "platform/textscreen/memory_renderer.h"
#include "records/app_state.h"
#include "records/db_tables.h"
#include "tests/engine/turn_clock.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/linesim/simulator.h"

namespace qv::engine::testing {

namespace fs = std::filesystem;

// The operator: keys that are typed once a condition holds (checked at each look at the
// keyboard), one key a look. Nothing else is ever typed. Only the engine's thread, the one
// that made the keys, sees them: the peer's waits look at the same keyboard.
class OperatorKeys final : public ts::KeyInput {
 public:
  void type_when(std::function<bool()> when, std::vector<int> kit_codes) {
    std::lock_guard<std::mutex> lock(mutex_);
    when_ = std::move(when);
    keys_.assign(kit_codes.begin(), kit_codes.end());
  }
  // Runs at each look at the keyboard: a test's probe into the engine while it waits.
  void at_each_look(std::function<void()> fn) { look_ = std::move(fn); }
  std::optional<std::uint16_t> poll_key() override {
    if (std::this_thread::get_id() != engine_thread_) return std::nullopt;
    if (look_) look_();
    std::lock_guard<std::mutex> lock(mutex_);
    if (keys_.empty() || (when_ && !when_())) return std::nullopt;
    when_ = nullptr;
    const int k = keys_.front();
    keys_.pop_front();
    return ts::bios_key_word(k).value_or(static_cast<std::uint16_t>(k));
  }

 private:
  const std::thread::id engine_thread_ = std::this_thread::get_id();
  std::function<void()> look_;
  std::mutex mutex_;
  std::function<bool()> when_;
  std::deque<int> keys_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

inline int count_of(const std::string& text, std::string_view part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(peer_dir());
    fs::create_directories(dir_ / "line");
    // A copy of its own: tests that run at once would find each other's read lock on the one
    // in the build.
    fs::copy_file(QV_TEST_BINARY_DIR "/data/qvscreen.vvd", home() / "qvscreen.vvd");
    was_ = fs::current_path();
    fs::current_path(home());

    sim_ = std::make_unique<linesim::Simulator>(dir_ / "line", linesim::LineConfig{}, sim_clock_);
    ASSERT_TRUE(sim_->add_port("engine") && sim_->add_port("peer") && sim_->add_cable("engine", "peer"))
        << "no ptys here";
    clock_.attach(sim_.get());
    ::setenv("QV_COM1", sim_->device("engine").c_str(), 1);
    ::setenv("QV_COM2", sim_->device("peer").c_str(), 1);
    set_link_clock(&clock_);

    kit::kit_devices d;
    d.renderer = &screen_;
    d.keys = &keys_;
    d.clock = &clock_;
    d.today = [] {
      std::tm t{};
      t.tm_year = 126;
      t.tm_mon = 2;
      t.tm_mday = 7;
      return t;
    };
    ASSERT_EQ(kit::kit_startup(d), 1);
    records::use_app_state(&state_);
    records::set_db_folder({});
    ASSERT_EQ(records::db_init(), 0);
    ASSERT_EQ(qvc_init(), 0);
  }

  void TearDown() override {
    log_close();
    records::db_shutdown();
    records::use_app_state(nullptr);
    qvc_release();
    modem_in_use = 0;
    modem_line_state = 0;
    set_carrier_guard(0);
    kit::kit_shutdown();
    peer_port_.reset();
    clock_.attach(nullptr);
    sim_.reset();
    set_link_clock(nullptr);
    ::unsetenv("QV_COM1");
    ::unsetenv("QV_COM2");
    fs::current_path(was_);
  }

  fs::path home() const { return dir_ / "qv"; }
  fs::path peer_dir() const { return dir_ / "peer"; }

  // Seeds the engine's tables through qvdb.
  void seed(const std::string& text) {
    write_file(dir_ / "seed.txt", text);
    const auto run = qv::testing::run_program(qvdb(), {"--dir", home().string(), "seed", (dir_ / "seed.txt").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  // Writes the engine's settings file through qvdb ("port=COM1" ...).
  void settings(const std::vector<std::string>& values) {
    std::vector<std::string> args = {"--dir", home().string(), "setup"};
    args.insert(args.end(), values.begin(), values.end());
    const auto run = qv::testing::run_program(qvdb(), args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  static std::string qvdb() { return QV_TEST_BINARY_DIR "/tools/qvdb/qvdb"; }

  // The log with its dates and times masked.
  static std::string masked(const std::string& log) {
    std::string out;
    for (const std::string& line : lines_of(log)) {
      if (line.size() >= 17 && line[2] == '/' && line[11] == ':') out += "MM/DD/YY HH:MM:SS" + line.substr(17);
      else out += line;
      out += '\n';
    }
    return out;
  }

  // Runs the engine's part here and the peer's in a thread, both on the lockstep clock. The
  // peer is told when the engine's part is over (peer_done_), and ends in its own time.
  void run(const std::function<void()>& engine_part, const std::function<void()>& peer_part) {
    peer_done_ = false;
    clock_.expect(2);
    std::thread peer([&] {
      TurnClock::Member m(clock_);
      ASSERT_EQ(open_session_port(peer_, "COM2", 9600, 8, 'N', 1), 0);
      peer_part();
      port_close(*peer_port_);
    });
    {
      TurnClock::Member m(clock_);
      engine_part();
      peer_done_ = true;
    }
    peer.join();
  }

  // The peer's words, as it received them, for tests that ask what came over the line.
  void heard(const std::string& word) {
    std::lock_guard<std::mutex> lock(heard_mutex_);
    heard_.push_back(word);
  }
  std::vector<std::string> words_heard() {
    std::lock_guard<std::mutex> lock(heard_mutex_);
    return heard_;
  }

  qv::testing::TempDir dir_;
  fs::path was_;
  linesim::ManualSimClock sim_clock_;
  TurnClock clock_{sim_clock_};
  std::unique_ptr<linesim::Simulator> sim_;
  ts::MemoryRenderer screen_;
  OperatorKeys keys_;
  records::app_state state_;

  std::unique_ptr<serial::SerialPort> peer_port_;
  std::int32_t peer_timeout_ = 10;
  Session peer_{peer_port_, peer_timeout_, dir_ / "peer"};
  std::atomic<bool> peer_done_{false};
  std::mutex heard_mutex_;
  std::vector<std::string> heard_;
};

}  // namespace qv::engine::testing
