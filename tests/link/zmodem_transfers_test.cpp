// The program's two transfers on a kit port: the carrier guard decides the kit's carrier
// option for the length of one transfer, the engine reports through the registered hooks,
// and the engine's line waits keep the port sending.
#include "link/zmodem_transfers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/scom.h"
#include "link/sec_timer.h"
#include "link/serial_channel.h"
#include "link/transfer_hooks.h"
#include "link/zm_frames.h"
#include "tests/serial/pty_fixture.h"

namespace qv {
namespace {

class GuardedTransfer : public serial::testing::PtyTest {
 protected:
  void SetUp() override {
    PtyTest::SetUp();
    // Each idle turn of a wait moves the clock on a second, so time-outs cost no real time.
    clock_.set_idle_step(20);
    set_link_clock(&clock_);
    set_status_hook([this](std::string_view m) { messages.emplace_back(m); });
    set_progress_hook([this](const TransferContext&) { ++progress_calls; });
  }
  void TearDown() override {
    set_status_hook(nullptr);
    set_progress_hook(nullptr);
    set_carrier_guard(0);
    set_link_clock(nullptr);
  }

  void peer_sends_zfin() {
    auto zfin = EncodeHexHeader(ZFIN, HeaderData{});
    peer_send({reinterpret_cast<const char*>(zfin.bytes.data()), zfin.size});
  }

  std::vector<std::string> messages;
  int progress_calls = 0;
};

// The far end ends the session at once. Under the guard, with carrier low, the kit drops
// what it says, so the receive cannot hear it; without the guard it can. Either way the
// option is off again afterwards.
TEST_F(GuardedTransfer, CarrierGuardDropsTheLineWhileCarrierIsLowForOneTransfer) {
  struct Case {
    int guard;
    bool heard;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.guard);
    serial::LineStatusWriter& lines = add_line_status({false, false, 0});
    auto port = open_port();
    ASSERT_TRUE(port->is_open());
    set_carrier_guard(c.guard);
    messages.clear();
    progress_calls = 0;
    peer_sends_zfin();
    records::status_code st = zmodem_receive(*port);
    if (c.heard)
      EXPECT_EQ(st, records::st_success);
    else
      EXPECT_NE(st, records::st_success);
    // The engine spoke through the registered hooks.
    EXPECT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "GetFileName: sending RINIT");
    EXPECT_GT(progress_calls, 0);
    // The option went off with the end of the transfer: bytes count whatever the carrier.
    EXPECT_FALSE(lines.read().carrier);
    port->DrainInput();
    peer_send("x");
    EXPECT_EQ(port->ReadCharTimed(1000), 'x');
    port->Close();
  }
}

// A line that hangs up (the far end of the pty closes) ends the transfer at once as carrier
// lost, without the time-outs of a silent line.
TEST_F(GuardedTransfer, AHungUpLineIsCarrierLostAtOnce) {
  auto port = open_port();
  ASSERT_TRUE(port->is_open());
  pty_.reset();
  const std::uint32_t start = clock_.ticks();
  EXPECT_EQ(zmodem_receive(*port), records::comm_status(kXferCarrierLost));
  EXPECT_LT(clock_.ticks() - start, seconds_to_ticks(3));
  EXPECT_TRUE(port->HungUp());
  EXPECT_EQ(port->CarrierDetect(), 0);
}

// Single bytes that the kit still holds leave while the engine waits on the clock.
TEST_F(GuardedTransfer, TickWaitsKeepThePortSending) {
  auto port = open_port();
  SerialChannel line(*port, clock_);
  for (char c : std::string("abc")) ASSERT_EQ(line.WriteChar(static_cast<std::uint8_t>(c)), 0);
  line.WaitTicks(1);
  pollfd p{pty_->master(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 0), 1);
  char got[8];
  EXPECT_EQ(std::string(got, static_cast<std::size_t>(::read(pty_->master(), got, sizeof got))), "abc");
}

}  // namespace
}  // namespace qv
