// Throughput of the serial kit over the line simulator, beside a bare pty pair moved with
// plain 4 KiB reads and writes (the strongest peer here: no kit, no simulator).
//
// For each line: bytes moved from one kit port to the other, the rate reached, and for a
// throttled line how close it comes to the baud rate (a character is 10 bits).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/temp_folder.h"
#include "platform/serial/pty.h"
#include "platform/serial/serial_port.h"
#include "tools/linesim/sim_thread.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A bare pty pair, the slave written and the master read, 4 KiB at a time.
double bare_pty_rate(std::size_t total) {
  auto pty = serial::PtyPair::create();
  int slave = ::open(pty->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  std::vector<char> buf(4096, 'x');
  std::size_t sent = 0, got = 0;
  auto start = Clock::now();
  while (got < total) {
    if (sent < total) {
      ssize_t w = ::write(slave, buf.data(), std::min(buf.size(), total - sent));
      if (w > 0) sent += static_cast<std::size_t>(w);
    }
    char in[4096];
    ssize_t r = ::read(pty->master(), in, sizeof in);
    if (r > 0) got += static_cast<std::size_t>(r);
    if (r <= 0) {
      pollfd p{pty->master(), POLLIN, 0};
      ::poll(&p, 1, 1);
    }
  }
  double s = seconds_since(start);
  ::close(slave);
  return static_cast<double>(total) / s;
}

struct Result {
  double rate;
  bool intact;
};

// `total` bytes from port a to port b over a simulated cable; per_byte writes through
// WriteChar (as the frame layer does), else through WriteBuffer.
Result kit_over_sim(const std::filesystem::path& tmp, std::int32_t baud, std::size_t total, bool per_byte) {
  auto dir = tmp / ("qvbench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  linesim::LineConfig cfg;
  cfg.baud = baud;
  cfg.keep_data = false;
  Result res{0, false};
  {
    linesim::SimulatorThread line(dir, cfg);
    linesim::Simulator& sim = line.sim();
    sim.add_port("a");
    sim.add_port("b");
    sim.add_cable("a", "b");
    line.start();
    serial::LineSettings ls{baud > 0 ? baud : 115200, 'N', 8, 1};
    auto a = serial::OpenDevicePort(sim.device("a").string(), 0, ls);
    auto b = serial::OpenDevicePort(sim.device("b").string(), 1, ls);
    std::vector<std::uint8_t> data(total);
    for (std::size_t i = 0; i < total; ++i) data[i] = static_cast<std::uint8_t>(i * 31 % 253);
    std::size_t sent = 0, got = 0;
    bool intact = true;
    auto start = Clock::now();
    while (got < total && seconds_since(start) < 60) {
      if (per_byte) {
        while (sent < total && a->WriteChar(data[sent]) == 0) ++sent;
      } else if (sent < total) {
        a->WriteBuffer({data.data() + sent, total - sent});
        sent += static_cast<std::size_t>(a->last_count());
      }
      // A sender looks at its own port between writes (as the frame layer does for the
      // back channel); that is when a block of single bytes goes out.
      a->TxUsed();
      int c = b->ReadCharTimed(got == 0 || sent == total ? 55 : 0);
      while (c >= 0) {
        intact = intact && c == data[got];
        ++got;
        c = b->ReadChar();
      }
    }
    res.rate = static_cast<double>(got) / seconds_since(start);
    res.intact = intact && got == total;
  }
  std::filesystem::remove_all(dir);
  return res;
}

constexpr char usage[] =
    "usage: serial_bench\n"
    "  Throughput of the serial kit over the line simulator (unthrottled, 115200 and 9600\n"
    "  baud) beside a bare pty pair; exits 1 when a line did not carry its bytes intact.\n";

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl(argc, argv, "serial_bench", usage);
  while (cl.next()) cl.unknown();
  const auto tmp = qv::temp_folder("serial_bench");
  if (!tmp) return 1;
  bool all_intact = true;
  std::printf("%-34s %14s %10s %8s\n", "line", "bytes/s", "of baud", "intact");
  double peer = bare_pty_rate(64 << 20);
  std::printf("%-34s %14.0f %10s %8s\n", "bare pty pair (peer), 4 KiB moves", peer, "-", "-");
  struct Case {
    const char* name;
    std::int32_t baud;
    std::size_t bytes;
    bool per_byte;
  };
  const Case cases[] = {
      {"kit over sim, unthrottled, buffers", 0, 64 << 20, false},
      {"kit over sim, unthrottled, bytes", 0, 16 << 20, true},
      {"kit over sim, 115200 baud, bytes", 115200, 3 * 11520, true},
      {"kit over sim, 9600 baud, bytes", 9600, 3 * 960, true},
  };
  for (const auto& c : cases) {
    Result r = kit_over_sim(*tmp, c.baud, c.bytes, c.per_byte);
    char of[16] = "-";
    if (c.baud > 0) std::snprintf(of, sizeof of, "%.1f%%", 100.0 * r.rate / (c.baud / 10.0));
    std::printf("%-34s %14.0f %10s %8s\n", c.name, r.rate, of, r.intact ? "yes" : "NO");
    all_intact = all_intact && r.intact;
  }
  return all_intact ? 0 : 1;
}
