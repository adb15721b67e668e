#include <fcntl.h>
#include <termios.h>

#include "tests/serial/pty_fixture.h"

namespace qv::serial::testing {
namespace {

TEST_F(PtyTest, BytesCrossBothWays) {
  auto port = open_port();
  ASSERT_TRUE(port->is_open()) << port->last_status();
  peer_send("hello");
  wait_received(*port, 5);
  EXPECT_EQ(port->RxUsed(), 5);
  EXPECT_EQ(port->PeekChar(), 'h');
  EXPECT_EQ(port->ReadChar(), 'h');
  EXPECT_EQ(port->RxUsed(), 4);
  ASSERT_EQ(port->WriteBuffer(std::span(reinterpret_cast<const std::uint8_t*>("abc"), 3)), 0);
  EXPECT_EQ(port->last_count(), 3);
  EXPECT_EQ(port->WriteChar('d'), 0);
  EXPECT_EQ(port->TxUsed(), 0);
  EXPECT_EQ(peer_receive(4), "abcd");
}

}  // namespace
}  // namespace qv::serial::testing
