#include <stdlib.h>

#include "link/scom.h"
#include "tests/link/link_fixture.h"
#include "tests/support/temp_dir.h"

namespace qv::testing {
namespace {

// The hub on COM1 and a store on COM2, each behind a modem of the line simulator; the store's
// modem answers at 555-1234. Everything runs in the driven clock's virtual time.
class ModemTest : public LinkTest {
 protected:
  void start(std::int32_t baud, bool store_answers = true) {
    linesim::LineConfig c;
    c.baud = baud;
    sim_ = std::make_unique<linesim::Simulator>(dir_.path(), c, sim_clock_);
    clock_.attach(sim_.get());
    ASSERT_TRUE(sim_->add_port("hub"));
    ASSERT_TRUE(sim_->add_port("store"));
    ASSERT_TRUE(sim_->add_modem("hub", {}));
    ASSERT_TRUE(sim_->add_modem("store", {"5551234", !store_answers}));
    ::setenv("QV_COM1", sim_->device("hub").c_str(), 1);
    ::setenv("QV_COM2", sim_->device("store").c_str(), 1);
    ASSERT_EQ(port_open(hub_, "COM1", baud, 8, 'N', 1), 0);
    ASSERT_EQ(port_open(store_, "COM2", baud, 8, 'N', 1), 0);
  }
  void TearDown() override {
    hub_.reset();
    store_.reset();
    clock_.attach(nullptr);
    sim_.reset();
    ::unsetenv("QV_COM1");
    ::unsetenv("QV_COM2");
    LinkTest::TearDown();
  }

  // What store mode does before it waits for a call: hang up, then answer on the first ring.
  void arm_store() {
    modem_hangup(*store_);
    port_puts(*store_, "ATS0=1\r");
  }
  // What the hub does to reach a store: dial, wait, then wait for the connect message.
  int call_store() {
    modem_dial(*hub_, "555-1234");
    wait_seconds(3);
    return wait_string(*hub_, 30, "CONNECT");
  }
  // When the hub's port sent the first bytes that hold `text`, in ticks.
  std::int64_t hub_sent_at(std::string_view text) const {
    for (const auto& e : sim_->log().entries())
      if (e.port == "hub" && e.kind == linesim::Traffic::sent && e.data.find(text) != std::string::npos)
        return e.t_ns;
    return -1;
  }

  TempDir dir_;
  std::unique_ptr<linesim::Simulator> sim_;
  std::unique_ptr<serial::SerialPort> hub_;
  std::unique_ptr<serial::SerialPort> store_;
};

TEST_F(ModemTest, DialConnectHangUpAndReArm) {
  start(2400);
  arm_store();
  ASSERT_EQ(call_store(), 0);
  EXPECT_EQ(wait_string(*store_, 30, "CONNECT"), 0);
  EXPECT_EQ(hub_->CarrierDetect(), serial::carrier_high);
  EXPECT_EQ(store_->CarrierDetect(), serial::carrier_high);
  port_puts(*hub_, "who");
  EXPECT_EQ(wait_string(*store_, 5, "who"), 0);

  bool window = false;
  clock_.at(now() + 10, [&] { window = on_screen("Initializing modem..."); });
  std::uint64_t before = now();
  EXPECT_EQ(modem_hangup(*hub_), 0);
  std::uint64_t took = now() - before;
  EXPECT_TRUE(window);
  kit::screen_refresh();
  EXPECT_FALSE(on_screen("Initializing modem..."));
  // Four to seven seconds: 2 + 2 + 3 waits of whole seconds.
  EXPECT_GE(took, seconds_to_ticks(4));
  EXPECT_LE(took, seconds_to_ticks(7) + 3);
  EXPECT_EQ(wait_string(*store_, 10, "NO CARRIER"), 0);
  EXPECT_EQ(hub_->CarrierDetect(), 0);
  EXPECT_EQ(store_->CarrierDetect(), 0);

  // The store answers the next call too once it has re-armed its modem.
  arm_store();
  ASSERT_EQ(call_store(), 0);
  EXPECT_EQ(wait_string(*store_, 30, "CONNECT"), 0);
  EXPECT_EQ(store_->CarrierDetect(), serial::carrier_high);
}

TEST_F(ModemTest, DialPacesItsCommands) {
  start(2400);
  arm_store();
  std::uint64_t before = now();
  EXPECT_EQ(modem_dial(*hub_, "5551234"), 0);
  std::uint64_t took = now() - before;
  EXPECT_GE(took, seconds_to_ticks(2));
  EXPECT_LE(took, seconds_to_ticks(4) + 3);
  std::int64_t reset = hub_sent_at("ATZ\r");
  std::int64_t dial = hub_sent_at("ATDT5551234\r");
  ASSERT_GE(reset, 0);
  ASSERT_GE(dial, 0);
  EXPECT_GE(dial - reset, linesim::ns_per_s);
}

// The silences around "+++" count from when the bytes before them have left the port: data
// still on its way when the hang-up starts does not eat into the modem's guard time.
TEST_F(ModemTest, HangUpWaitsForQueuedDataBeforeItsGuardSilence) {
  start(300);
  arm_store();
  ASSERT_EQ(call_store(), 0);
  ASSERT_EQ(wait_string(*store_, 30, "CONNECT"), 0);
  wait_seconds(2);
  std::string data(150, 'd');  // five seconds at 300 baud
  ASSERT_EQ(hub_->WriteBuffer({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}), 0);
  EXPECT_EQ(modem_hangup(*hub_), 0);
  EXPECT_EQ(wait_string(*store_, 10, "NO CARRIER"), 0);
  EXPECT_TRUE(sim_->modem("hub")->idle());
  std::string got = sim_->log().received_by("store");
  got = got.substr(got.rfind("CONNECT"));  // what came over the call
  EXPECT_NE(got.find(data), std::string::npos);        // the data went through
  EXPECT_EQ(got.find("ATH0"), std::string::npos);      // the command did not
}

TEST_F(ModemTest, ModemThatNeverAnswersEndsInATimeOut) {
  start(2400, false);
  arm_store();
  std::uint64_t before = now();
  EXPECT_EQ(call_store(), -2);
  EXPECT_GE(now() - before, seconds_to_ticks(30));
  EXPECT_EQ(store_->CarrierDetect(), 0);
}

}  // namespace
}  // namespace qv::testing
