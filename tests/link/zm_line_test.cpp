// ZMODEM over the line simulator with faults, in virtual time: our receiver against our own
// sender and against a streaming sender that reacts to position requests only after 4, 16 or
// 64 KiB, on a 115200 baud line and unthrottled, through the serial kit and real ptys. Every
// run must end with the file whole; only the heaviest noise may end in a failure, and that
// one honestly: both ends say so, and the old file is left as it was.
//
// Each case prints one line "zm-line: LINE NOISE SENDER SEED: OUTCOME", so the whole table is
//   build/tests/link/zm_line_test | grep zm-line:
// With ZM_LINE_TRACE set, both ends' messages go to standard error, with the virtual time.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/serial_channel.h"
#include "link/zmodem.h"
#include "platform/serial/serial_port.h"
#include "tests/link/streaming_sender.h"
#include "tests/linesim/lockstep_clock.h"
#include "tests/link/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/linesim/simulator.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::RandomBytes;
using testing::ReadFile;
using testing::WriteFile;

struct Noise {
  const char* name;
  double flip, burst, drop;
  bool heavy;  // may end in an honest failure
};

constexpr Noise kNoises[] = {
    {"flip1e-5", 1e-5, 0, 0, false},
    {"flip1e-4", 1e-4, 0, 0, false},
    {"burst1e-5", 0, 1e-5, 0, false},
    {"drop1e-4", 0, 0, 1e-4, false},
    {"mixed1e-4", 1e-4, 1e-5, 1e-4, false},
    {"flip1e-3", 1e-3, 0, 0, true},
};

struct LineCase {
  std::int32_t baud;   // 0: unthrottled
  Noise noise;
  int delay_kib;       // the streaming sender's reaction delay; 0: our own sender
  std::uint64_t seed;  // of the line's faults
};

std::string LineName(std::int32_t baud) { return baud > 0 ? std::to_string(baud) : "unthrottled"; }
std::string SenderName(int delay_kib) { return delay_kib == 0 ? "ours" : "stream" + std::to_string(delay_kib) + "k"; }

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << LineName(c.baud) << " " << c.noise.name << " " << SenderName(c.delay_kib) << " seed " << c.seed;
}




class ZmLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ZmLine, FileArrivesWholeOrTheFailureIsHonest) {
  const LineCase& c = GetParam();
  testing::TempDir dir;
  fs::create_directories(dir / "line");
  fs::create_directories(dir / "out");
  const Bytes data = RandomBytes(256 * 1024, 17);
  const Bytes old = {'o', 'l', 'd'};
  WriteFile(dir / "data.bin", data);
  WriteFile(dir / "out" / "data.bin", old);

  linesim::LineConfig config;
  config.baud = c.baud;
  config.keep_data = false;
  config.faults.flip_rate = c.noise.flip;
  config.faults.burst_rate = c.noise.burst;
  config.faults.drop_rate = c.noise.drop;
  config.faults.seed = c.seed;
  linesim::ManualSimClock sim_clock;
  linesim::testing::LockstepClock clock(sim_clock, 2);
  linesim::Simulator sim(dir / "line", config, sim_clock);
  ASSERT_TRUE(sim.add_port("a") && sim.add_port("b") && sim.add_cable("a", "b")) << "no ptys here";
  clock.attach(&sim);
  const serial::LineSettings settings{c.baud > 0 ? c.baud : 115200, 'N', 8, 1};
  auto port_a = serial::OpenDevicePort(sim.device("a").string(), 0, settings, clock);
  auto port_b = serial::OpenDevicePort(sim.device("b").string(), 1, settings, clock);
  ASSERT_TRUE(port_a->is_open() && port_b->is_open());
  port_a->SetXonXoff(1);
  port_b->SetXonXoff(1);
  SerialChannel a(*port_a, clock), b(*port_b, clock);

  // Both ends' messages, the last of them kept to be shown when a case fails.
  const bool trace_all = std::getenv("ZM_LINE_TRACE") != nullptr;
  std::mutex trace_mu;
  std::deque<std::string> last_words;
  auto trace = [&](const char* who) -> std::function<void(std::string_view)> {
    return [&, who](std::string_view m) {
      if (m.starts_with("ReadCrc32:  good") || m.starts_with("SendDataFrame: sending @")) return;
      char line[160];
      std::snprintf(line, sizeof line, "%7.2f %s %.*s", static_cast<double>(clock.total_ticks()) * linesim::testing::ns_per_tick / 1e9,
                    who, static_cast<int>(m.size()), m.data());
      if (trace_all) std::fprintf(stderr, "%s\n", line);
      std::lock_guard lock(trace_mu);
      last_words.emplace_back(line);
      if (last_words.size() > 400) last_words.pop_front();
    };
  };
  std::int16_t rx = 1;
  std::thread receiver([&] {
    rx = ZmodemReceive(b, trace("rx"), nullptr, kEscape, dir / "out");
    port_b->Close();
    clock.leave();
  });
  bool sent = false;
  std::string why;
  if (c.delay_kib == 0) {
    TransferTally tally;
    std::int16_t tx = ZmodemSend(a, (dir / "data.bin").string(), trace("tx"), nullptr, kEscape, &tally);
    sent = tx == 0 && tally.files_done == 1;
    if (!sent) why = "sender " + std::to_string(tx);
  } else {
    testing::StreamingResult r = testing::StreamFiles(a, {dir / "data.bin"}, static_cast<std::size_t>(c.delay_kib) * 1024, trace("tx"));
    sent = r.ok && r.files_done == 1;
    if (!sent) why = "sender: " + r.why;
  }
  port_a->Close();
  clock.leave();
  receiver.join();

  const Bytes got = ReadFile(dir / "out" / "data.bin");
  const bool whole = rx == 0 && got == data;
  const double seconds = static_cast<double>(clock.total_ticks()) * linesim::testing::ns_per_tick / 1e9;
  int faults = 0;
  for (const char* port : {"a", "b"})
    for (const auto& e : sim.log().events(port)) faults += e.find(" at ") != std::string::npos ? 1 : 0;
  std::printf("zm-line: %-11s %-9s %-9s seed %d: %s in %.0f s, %d faults%s\n", LineName(c.baud).c_str(),
              c.noise.name, SenderName(c.delay_kib).c_str(), static_cast<int>(c.seed), whole ? "whole" : "FAILED",
              seconds, faults,
              whole ? "" : (" (receiver " + std::to_string(rx) + ", " + (why.empty() ? "sender ok" : why) + ")").c_str());
  // Nothing else is ever left in the folder, and a sender that says it is done was answered
  // by a receiver that has the whole file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
  if (sent) {
    EXPECT_EQ(got, data);
  }
  if (rx == 0) {
    EXPECT_EQ(got, data);
  } else {
    EXPECT_EQ(got, old);
  }
  if (!c.noise.heavy) {
    EXPECT_TRUE(whole && sent) << "receiver " << rx << ", " << why;
  }
  if (::testing::Test::HasFailure())
    for (const auto& w : last_words) std::fprintf(stderr, "%s\n", w.c_str());
}

std::vector<LineCase> Cases() {
  std::vector<LineCase> cases;
  for (std::int32_t baud : {115200, 0})
    for (const Noise& n : kNoises)
      for (int delay : {0, 4, 16, 64})
        for (std::uint64_t seed = 1; seed <= 3; ++seed) cases.push_back({baud, n, delay, seed});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, ZmLine, ::testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name = LineName(info.param.baud) + "_" + info.param.noise.name + "_" + SenderName(info.param.delay_kib) +
                     "_seed" + std::to_string(info.param.seed);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

}  // namespace
}  // namespace qv
