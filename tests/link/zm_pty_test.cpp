// Transfers through the serial kit over two ptys joined by the line simulator: the engine on
// real device ends, with the kit's buffers and flow control and the simulator's line in the
// way.
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/serial_channel.h"
#include "link/zmodem.h"
#include "platform/serial/serial_port.h"
#include "tests/link/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/linesim/sim_thread.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::RandomBytes;
using testing::ReadFile;
using testing::WriteFile;

std::unique_ptr<serial::SerialPort> Open(const fs::path& path, int index, std::int32_t baud) {
  auto port = serial::OpenDevicePort(path.string(), index, serial::LineSettings{baud > 0 ? baud : 115200, 'N', 8, 1});
  if (port->last_status() == 0) port->SetXonXoff(1);
  return port;
}



struct LineCase {
  const char* name;
  std::int32_t baud;        // 0: unthrottled
  double flips;             // chance per byte of a flipped bit, each direction
  std::size_t random_size;  // sent from a to b
  std::size_t text_size;    // then from b to a
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name << ": " << (c.baud > 0 ? std::to_string(c.baud) + " baud" : "unthrottled") << ", flips " << c.flips;
}

class ZmPty : public ::testing::TestWithParam<LineCase> {};

// Random data one way and text the other. On a clean line both arrive whole; on a noisy one
// each arrives whole or its failure is reported, and the old file stays. (That noise is
// borne is the line table's business, in virtual time: zm_line_test.)
TEST_P(ZmPty, FilesCrossBothWays) {
  const LineCase& c = GetParam();
  testing::TempDir dir;
  linesim::LineConfig config;
  config.baud = c.baud;
  config.keep_data = false;
  config.faults.flip_rate = c.flips;
  config.faults.seed = 5;
  fs::create_directories(dir / "line");
  linesim::SimulatorThread sim(dir / "line", config);
  ASSERT_TRUE(sim.sim().add_port("a") && sim.sim().add_port("b") && sim.sim().add_cable("a", "b"))
      << "no ptys here";
  const fs::path device_a = sim.sim().device("a"), device_b = sim.sim().device("b");
  sim.start();

  const Bytes big = RandomBytes(c.random_size, 9);
  Bytes text;
  for (int i = 0; text.size() < c.text_size; ++i) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  text.resize(c.text_size);
  const Bytes old = {'o', 'l', 'd'};
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  WriteFile(dir / "a" / "big.bin", big);
  WriteFile(dir / "b" / "text.txt", text);
  WriteFile(dir / "b" / "big.bin", old);
  WriteFile(dir / "a" / "text.txt", old);

  auto port_a = Open(device_a, 0, c.baud);
  auto port_b = Open(device_b, 1, c.baud);
  ASSERT_EQ(port_a->last_status(), 0);
  ASSERT_EQ(port_b->last_status(), 0);
  SerialChannel a(*port_a), b(*port_b);

  // a sends to b, then b sends to a.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if ((round == 0 ? c.random_size : c.text_size) == 0) continue;
    ByteChannel& from = round == 0 ? static_cast<ByteChannel&>(a) : b;
    ByteChannel& to = round == 0 ? static_cast<ByteChannel&>(b) : a;
    fs::path src = round == 0 ? dir / "a" / "big.bin" : dir / "b" / "text.txt";
    fs::path dst = round == 0 ? dir / "b" : dir / "a";
    const Bytes& sent = round == 0 ? big : text;
    std::int16_t rx = 1;
    std::thread receiver([&] { rx = ZmodemReceive(to, nullptr, nullptr, kEscape, dst); });
    std::int16_t tx = ZmodemSend(from, src.string(), nullptr, nullptr);
    receiver.join();
    Bytes got = ReadFile(dst / src.filename());
    if (c.flips == 0) {
      EXPECT_EQ(tx, 0);
      EXPECT_EQ(rx, 0);
    }
    EXPECT_EQ(got, rx == 0 ? sent : old);
    // A sender that says it is done was answered by a receiver that has the whole file.
    if (tx == 0) {
      EXPECT_EQ(got, sent);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dst), fs::directory_iterator()), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ZmPty,
                         ::testing::Values(LineCase{"clean", 0, 0, 1 << 20, 200000},
                                           LineCase{"noisy", 115200, 2e-4, 8192, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
