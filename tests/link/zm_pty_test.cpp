// Transfers through the serial kit over two ptys joined by a relay: the engine on real
// device ends, with the kit's buffers and flow control in the way.
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/serial_channel.h"
#include "link/zmodem.h"
#include "platform/serial/serial_port.h"
#include "tests/link/pty_relay.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<serial::SerialPort> Open(const std::string& path, int index) {
  auto port = serial::OpenDevicePort(path, index, serial::LineSettings{115200, 'N', 8, 1});
  if (port->last_status() == 0) port->SetXonXoff(1);
  return port;
}

TEST(ZmPty, FilesCrossBothWays) {
  testing::PtyRelay relay;
  if (!relay.ok()) GTEST_SKIP() << "no ptys here";
  testing::TempDir dir;
  std::mt19937 rng(9);
  Bytes big(1 << 20), text;
  for (auto& b : big) b = static_cast<std::uint8_t>(rng());
  for (int i = 0; text.size() < 200000; ++i) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  std::ofstream(dir / "a" / "big.bin", std::ios::binary).write(reinterpret_cast<char*>(big.data()), big.size());
  std::ofstream(dir / "b" / "text.txt", std::ios::binary).write(reinterpret_cast<char*>(text.data()), text.size());

  auto port_a = Open(relay.path_a(), 0);
  auto port_b = Open(relay.path_b(), 1);
  ASSERT_EQ(port_a->last_status(), 0);
  ASSERT_EQ(port_b->last_status(), 0);
  SerialChannel a(*port_a), b(*port_b);

  // a sends to b, then b sends to a.
  for (int round = 0; round < 2; ++round) {
    ByteChannel& from = round == 0 ? static_cast<ByteChannel&>(a) : b;
    ByteChannel& to = round == 0 ? static_cast<ByteChannel&>(b) : a;
    fs::path src = round == 0 ? dir / "a" / "big.bin" : dir / "b" / "text.txt";
    fs::path dst = round == 0 ? dir / "b" : dir / "a";
    std::int16_t rx = 1;
    std::thread receiver([&] { rx = ZmodemReceive(to, nullptr, nullptr, kEscape, dst); });
    std::int16_t tx = ZmodemSend(from, src.string(), nullptr, nullptr);
    receiver.join();
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(rx, 0);
  }
  std::ifstream in1(dir / "b" / "big.bin", std::ios::binary), in2(dir / "a" / "text.txt", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in1), {}), big);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in2), {}), text);
}

}  // namespace
}  // namespace qv
