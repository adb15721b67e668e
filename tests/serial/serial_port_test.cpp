#include <fcntl.h>
#include <termios.h>

#include <fstream>

#include "tests/serial/pty_fixture.h"

namespace qv::serial::testing {
namespace {

const_byte_span bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string read_all(SerialPort& port) {
  std::string got;
  for (int b = port.ReadChar(); b >= 0; b = port.ReadChar()) got.push_back(static_cast<char>(b));
  return got;
}

TEST_F(PtyTest, BytesCrossBothWays) {
  auto port = open_port();
  ASSERT_TRUE(port->is_open()) << port->last_status();
  EXPECT_EQ(port->RxEmpty(), 1);
  EXPECT_EQ(port->ReadChar(), kit_no_byte);
  EXPECT_EQ(port->last_status(), kit_no_byte);
  peer_send("hello");
  wait_received(*port, 5);
  EXPECT_EQ(port->RxEmpty(), 0);
  EXPECT_EQ(port->PeekChar(), 'h');
  EXPECT_EQ(port->ReadChar(), 'h');
  EXPECT_EQ(port->last_status(), 0);
  EXPECT_EQ(port->RxUsed(), 4);
  ASSERT_EQ(port->WriteBuffer(bytes_of("abc")), 0);
  EXPECT_EQ(port->last_count(), 3);
  EXPECT_EQ(port->WriteChar('d'), 0);
  EXPECT_EQ(port->TxUsed(), 0);
  EXPECT_EQ(peer_receive(4), "abcd");
  EXPECT_EQ(port->DrainInput(), 0);
  EXPECT_EQ(port->RxUsed(), 0);
}

struct SettingsCase {
  LineSettings s;
  speed_t speed;
};

TEST_F(PtyTest, LineSettingsReachTheDevice) {
  const SettingsCase cases[] = {
      {{300, 'N', 8, 1}, B300},
      {{2400, 'E', 7, 1}, B2400},
      {{9600, 'O', 7, 2}, B9600},
      {{115200, 'N', 8, 2}, B115200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s.baud);
    auto port = open_port(c.s);
    ASSERT_TRUE(port->is_open()) << port->last_status();
    EXPECT_EQ(port->settings(), c.s);
    int fd = ::open(pty_->slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&t), c.speed);
    EXPECT_EQ(::cfgetispeed(&t), c.speed);
    // A pty keeps speed and stop bits; it forces eight bits without parity, so the character
    // format lives on in the kit (settings() above, and the data-bit mask below).
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.s.stop_bits == 2);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(port->Close(), 0);
  }
}

TEST_F(PtyTest, RefusedOpensSayWhy) {
  struct Case {
    int index;
    LineSettings s;
    int code;
  };
  const Case cases[] = {
      {4, {9600, 'N', 8, 1}, kit_invalid_port},
      {-1, {9600, 'N', 8, 1}, kit_invalid_port},
      {0, {9601, 'N', 8, 1}, kit_bad_baud},
      {0, {110, 'N', 8, 1}, kit_bad_baud},
      {0, {9600, 'X', 8, 1}, kit_bad_parity},
      {0, {9600, 'n', 8, 1}, kit_bad_parity},
      {0, {9600, 'N', 9, 1}, kit_bad_data_bits},
      {0, {9600, 'N', 8, 3}, kit_bad_stop_bits},
  };
  for (const auto& c : cases) {
    auto port = OpenDevicePort(path_, c.index, c.s, clock_);
    EXPECT_FALSE(port->is_open());
    EXPECT_EQ(port->last_status(), c.code) << c.index << " " << c.s.baud << c.s.parity;
    // A port that did not open is still an object that can be closed and asked.
    EXPECT_EQ(port->Close(), kit_not_open);
    EXPECT_EQ(port->ReadChar(), kit_not_open);
    EXPECT_EQ(port->WriteChar('x'), kit_not_open);
  }
}

TEST_F(PtyTest, MissingDeviceOrPlainFileIsNoUart) {
  auto none = OpenDevicePort((dir_ / "nothing").string(), 0, {9600, 'N', 8, 1}, clock_);
  EXPECT_EQ(none->last_status(), kit_no_uart);
  std::ofstream(dir_ / "plain") << "x";
  auto plain = OpenDevicePort((dir_ / "plain").string(), 0, {9600, 'N', 8, 1}, clock_);
  EXPECT_EQ(plain->last_status(), kit_no_uart);
}

TEST_F(PtyTest, SecondOpenIsRefusedUntilTheFirstCloses) {
  auto first = open_port();
  ASSERT_TRUE(first->is_open());
  auto second = open_port();
  EXPECT_FALSE(second->is_open());
  EXPECT_EQ(second->last_status(), kit_already_open);
  EXPECT_EQ(first->Close(), 0);
  auto third = open_port();
  EXPECT_TRUE(third->is_open()) << third->last_status();
}

TEST_F(PtyTest, DevicePathComesFromTheEnvironment) {
  ::setenv("QV_COM2", path_.c_str(), 1);
  EXPECT_EQ(device_path(1), path_);
  auto port = OpenStandardPort(1, 9600, 'N', 8, 1, clock_);
  EXPECT_TRUE(port->is_open()) << port->last_status();
  EXPECT_EQ(port->port_number(), 1);
  ::unsetenv("QV_COM2");
  EXPECT_EQ(device_path(1), "/dev/ttyS1");
  EXPECT_EQ(device_path(3), "/dev/ttyS3");
}

TEST_F(PtyTest, XoffHoldsTransmissionUntilXon) {
  auto port = open_port();
  ASSERT_EQ(port->SetXonXoff(1), 0);
  peer_send("a\x13" "b");
  wait_received(*port, 2);
  EXPECT_EQ(port->WriteChar('x'), kit_xoff_held);
  EXPECT_EQ(port->last_status(), kit_xoff_held);
  EXPECT_EQ(port->WriteBuffer(bytes_of("yz")), kit_xoff_held);
  EXPECT_EQ(port->last_count(), 0);
  EXPECT_EQ(peer_receive(1, 50), "");
  peer_send("\x11" "c");
  wait_received(*port, 3);
  EXPECT_EQ(port->WriteChar('x'), 0);
  EXPECT_EQ(port->TxUsed(), 0);
  EXPECT_EQ(peer_receive(1), "x");
  // The flow-control bytes are the kit's, not the reader's.
  EXPECT_EQ(read_all(*port), "abc");
}

TEST_F(PtyTest, WithoutXonXoffTheControlBytesAreData) {
  auto port = open_port();
  peer_send("\x13" "a");
  wait_received(*port, 2);
  EXPECT_EQ(port->WriteChar('x'), 0);
  EXPECT_EQ(read_all(*port), "\x13" "a");
}

TEST_F(PtyTest, CarrierIsPresentWithoutAStatusBlock) {
  auto port = open_port();
  EXPECT_EQ(port->CarrierDetect(), carrier_high);
}

TEST_F(PtyTest, CarrierFollowsTheStatusBlock) {
  LineStatusWriter& lines = add_line_status({false, false, 0});
  auto port = open_port();
  EXPECT_EQ(port->CarrierDetect(), 0);
  lines.set_carrier(true);
  EXPECT_EQ(port->CarrierDetect(), carrier_high);
}

TEST_F(PtyTest, CarrierOptionDropsBytesWhileCarrierIsLow) {
  LineStatusWriter& lines = add_line_status({false, false, 0});
  auto port = open_port();
  EXPECT_EQ(port->SetPortOption(carrier_option, 1), 0);
  peer_send("lost");
  EXPECT_EQ(port->ReadCharTimed(200), kit_no_byte);
  lines.set_carrier(true);
  peer_send("kept");
  wait_received(*port, 4);
  EXPECT_EQ(read_all(*port), "kept");
  // With the option off, bytes count whatever the carrier.
  lines.set_carrier(false);
  EXPECT_EQ(port->SetPortOption(carrier_option, 0), 0);
  peer_send("also");
  wait_received(*port, 4);
  EXPECT_EQ(read_all(*port), "also");
  EXPECT_EQ(port->SetPortOption(7, 1), kit_invalid_params);
  EXPECT_EQ(port->SetPortOption(carrier_option, 2), kit_invalid_params);
}

TEST_F(PtyTest, SevenDataBitsClearTheTopBitBothWays) {
  auto port = open_port({9600, 'E', 7, 1});
  peer_send("\xC1");
  wait_received(*port, 1);
  EXPECT_EQ(port->ReadChar(), 0x41);
  EXPECT_EQ(port->WriteChar(0xE2), 0);
  EXPECT_EQ(port->TxUsed(), 0);
  EXPECT_EQ(peer_receive(1), "b");
}

// Ticks that a timed read with nothing arriving takes on a clock that moves one tick per
// idle turn: one 55 ms step per tick until the allowance is gone.
TEST_F(PtyTest, TimedReadCountsTicksOnTheDrivenClock) {
  auto port = open_port();
  struct Case {
    std::int32_t ms;
    std::uint32_t ticks;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {55, 1}, {56, 2}, {110, 2}, {120, 3}, {1000, 19}};
  for (const auto& c : cases) {
    std::uint32_t before = clock_.ticks();
    EXPECT_EQ(port->ReadCharTimed(c.ms), kit_no_byte);
    EXPECT_EQ(clock_.ticks() - before, c.ticks) << c.ms;
  }
}

TEST_F(PtyTest, TimedReadReturnsAByteAsSoonAsItCame) {
  auto port = open_port();
  peer_send("z");
  EXPECT_EQ(port->ReadCharTimed(1000), 'z');
  EXPECT_LT(clock_.ticks(), 19u);
}

TEST_F(PtyTest, PacedLineHoldsNoMoreThanTheBufferBeyondTheWire) {
  LineStatusWriter& lines = add_line_status({true, true, 5000});
  auto port = open_port();
  std::string big(2000, 'q');
  EXPECT_EQ(port->WriteBuffer(bytes_of(big)), kit_tx_full);
  EXPECT_EQ(port->last_count(), static_cast<std::int32_t>(buffer_size));
  EXPECT_EQ(port->TxUsed(), static_cast<std::int32_t>(buffer_size));
  EXPECT_EQ(port->WriteChar('q'), kit_tx_full);
  // The line takes 300 bytes onto the wire: exactly that much room comes back.
  lines.add_taken(300);
  EXPECT_EQ(port->TxUsed(), static_cast<std::int32_t>(buffer_size) - 300);
  EXPECT_EQ(port->WriteBuffer(bytes_of(big)), kit_tx_full);
  EXPECT_EQ(port->last_count(), 300);
  for (int i = 0; i < 10; ++i) lines.add_taken(105);
  EXPECT_EQ(port->TxUsed(), 0);
  EXPECT_EQ(peer_receive(buffer_size + 300).size(), buffer_size + 300);
}

TEST_F(PtyTest, PerByteWritesFillThePacedBufferAndNoMore) {
  add_line_status({true, true, 0});
  auto port = open_port();
  std::size_t queued = 0;
  while (port->WriteChar('w') == 0) ++queued;
  EXPECT_EQ(queued, buffer_size);
  EXPECT_EQ(port->last_status(), kit_tx_full);
}

// On a pty that nothing paces the device takes whole buffers at once; once it is full
// (the far end reads nothing), the kit holds no more than its own buffer and refuses the rest.
TEST_F(PtyTest, UnpacedPtyTakesWholeBuffersAndTheKitHoldsOnlyItsOwn) {
  add_line_status({true, false, 0});
  auto port = open_port();
  std::string big(4000, 'u');
  EXPECT_EQ(port->WriteBuffer(bytes_of(big)), 0);
  EXPECT_EQ(port->last_count(), 4000);
  EXPECT_EQ(port->TxUsed(), 0);
  EXPECT_EQ(peer_receive(4000).size(), 4000u);

  // The device drains into the far end on its own time, so how much it takes varies; the kit's
  // own share never passes its buffer.
  std::size_t accepted = 0;
  int rc = 0;
  for (int i = 0; i < 10000 && rc == 0; ++i) {
    rc = port->WriteBuffer(bytes_of(big));
    accepted += static_cast<std::size_t>(port->last_count());
    EXPECT_LE(port->TxUsed(), static_cast<std::int32_t>(buffer_size));
  }
  EXPECT_EQ(rc, kit_tx_full);
  EXPECT_LT(port->last_count(), 4000);
  // Everything accepted arrives, the kit's part as the device drains.
  std::size_t got = 0;
  for (int i = 0; i < 1000 && got < accepted; ++i) {
    port->TxUsed();
    got += peer_receive(accepted - got, 20).size();
  }
  EXPECT_EQ(got, accepted);
  EXPECT_EQ(port->TxUsed(), 0);
  EXPECT_EQ(port->WaitWritable(static_cast<std::int32_t>(buffer_size), 0), 0);
}

// A writer that waits for room wakes as the line takes bytes, not a tick later, and is told
// when the peer's XOFF holds it.
TEST_F(PtyTest, WaitWritableWaitsForRoomOrSaysWhy) {
  LineStatusWriter& lines = add_line_status({true, true, 0});
  auto port = open_port();
  ASSERT_EQ(port->SetXonXoff(1), 0);
  std::string full(buffer_size, 'w');
  ASSERT_EQ(port->WriteBuffer(bytes_of(full)), 0);
  std::uint32_t before = clock_.ticks();
  EXPECT_EQ(port->WaitWritable(1, 110), kit_tx_full);
  EXPECT_EQ(clock_.ticks() - before, 2u);
  lines.add_taken(600);
  EXPECT_EQ(port->WaitWritable(600, 110), 0);
  EXPECT_EQ(port->WaitWritable(601, 0), kit_tx_full);
  EXPECT_EQ(port->WaitWritable(5000, 0), kit_tx_full);  // more than the buffer: all of it
  lines.add_taken(450);
  EXPECT_EQ(port->WaitWritable(5000, 0), 0);
  peer_send("\x13");
  int rc = 0;
  for (int i = 0; i < 2000 && (rc = port->WaitWritable(1, 0)) == 0; ++i) ::usleep(1000);
  EXPECT_EQ(rc, kit_xoff_held);
  EXPECT_EQ(port->WaitWritable(1, 55), kit_xoff_held);
  peer_send("\x11");
  EXPECT_EQ(port->WaitWritable(1, 5000), 0);
}

TEST_F(PtyTest, ModemCommandsLeaveBeforeTheyReturn) {
  auto port = open_port();
  EXPECT_EQ(port->ModemReset(), 0);
  EXPECT_EQ(port->ModemDial("5551234"), 0);
  EXPECT_EQ(peer_receive(16), "ATZ\rATDT5551234\r");
}

TEST_F(PtyTest, ModemCommandOnAStuckLineTimesOut) {
  add_line_status({true, true, 0});
  auto port = open_port();
  std::string big(buffer_size, 's');
  ASSERT_EQ(port->WriteBuffer(bytes_of(big)), 0);
  std::uint32_t before = clock_.ticks();
  EXPECT_EQ(port->ModemReset(), kit_timeout);
  // Two seconds of slack beyond what 1054 characters need at 9600 baud.
  EXPECT_GE(clock_.ticks() - before, seconds_to_ticks(3));
  EXPECT_LE(clock_.ticks() - before, seconds_to_ticks(4));
}

TEST_F(PtyTest, CloseSendsWhatIsQueued) {
  auto port = open_port();
  for (char c : std::string("bye")) ASSERT_EQ(port->WriteChar(static_cast<std::uint8_t>(c)), 0);
  EXPECT_EQ(port->Close(), 0);
  EXPECT_FALSE(port->is_open());
  EXPECT_EQ(peer_receive(3), "bye");
  EXPECT_EQ(port->Close(), kit_not_open);
}

TEST_F(PtyTest, AReceiveBacklogWaitsForTheReader) {
  auto port = open_port();
  // Far more than the kit's buffer arrives while the program looks elsewhere; none of it is
  // lost, it waits with the system until the kit has room.
  std::string sent;
  for (int i = 0; i < 6000; ++i) sent.push_back(static_cast<char>('a' + i % 26));
  peer_send(sent);
  wait_received(*port, 1);
  std::string got;
  while (got.size() < sent.size()) {
    int b = port->ReadCharTimed(1000);
    if (b < 0) break;
    got.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(got, sent);
}

}  // namespace
}  // namespace qv::serial::testing
