#include "tools/linesim/simulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/linesim/sim_fixture.h"

namespace qv::linesim::testing {
namespace {

constexpr std::uint64_t one_second = 19;  // ticks

TEST_F(SimTest, CableCarriesBothWaysWithCarrier) {
  make();
  ASSERT_TRUE(sim_->add_port("a"));
  ASSERT_TRUE(sim_->add_port("b"));
  EXPECT_FALSE(sim_->add_port("a"));
  EXPECT_FALSE(sim_->add_port("../x"));
  ASSERT_TRUE(sim_->add_cable("a", "b"));
  EXPECT_FALSE(sim_->add_cable("a", "b"));
  auto a = open("a");
  auto b = open("b");
  EXPECT_EQ(a->CarrierDetect(), serial::carrier_high);
  send(*a, "ping");
  send(*b, "pong");
  EXPECT_TRUE(wait_for(*b, "ping", one_second));
  EXPECT_TRUE(wait_for(*a, "pong", one_second));
  EXPECT_EQ(sim_->log().sent_by("a"), "ping");
  EXPECT_EQ(sim_->log().received_by("b"), "ping");
}

TEST_F(SimTest, ThrottledLineRunsWithinTwoPercentOfItsBaudRate) {
  LineConfig c;
  c.baud = 9600;
  cable(c);
  auto& a = a_;
  auto& b = b_;
  std::string data(20000, 'd');
  std::size_t sent = 0;
  for (int tick = 0; tick < 10 * 19; ++tick) {
    a->WriteBuffer({reinterpret_cast<const std::uint8_t*>(data.data()) + sent, data.size() - sent});
    sent += static_cast<std::size_t>(a->last_count());
    while (b->ReadChar() >= 0) {
    }
    pass(1);
  }
  // The sender always had the buffer full, so the line ran flat out; measure it between
  // the first and the ninth second by the log's delivery times.
  std::int64_t bytes = 0;
  for (const auto& e : sim_->log().entries())
    if (e.kind == Traffic::received && e.port == "b" && e.t_ns > ns_per_s && e.t_ns <= 9 * ns_per_s)
      bytes += static_cast<std::int64_t>(e.data.size());
  double rate = static_cast<double>(bytes) / 8.0;
  EXPECT_NEAR(rate, 960.0, 960.0 * 0.02);
  // And the kit never had more than its buffer on the way.
  EXPECT_LE(sent - sim_->log().received_by("b").size(), serial::buffer_size + 52);
}

TEST_F(SimTest, LatencyDelaysEveryByte) {
  LineConfig c;
  c.latency_ns = 500 * ns_per_ms;
  cable(c);
  auto& a = a_;
  auto& b = b_;
  send(*a, "x");
  EXPECT_TRUE(wait_for(*b, "x", one_second));
  std::int64_t sent_at = -1, received_at = -1;
  for (const auto& e : sim_->log().entries()) {
    if (e.kind == Traffic::sent && sent_at < 0) sent_at = e.t_ns;
    if (e.kind == Traffic::received && received_at < 0) received_at = e.t_ns;
  }
  EXPECT_GE(received_at - sent_at, 500 * ns_per_ms);
  EXPECT_LT(received_at - sent_at, 500 * ns_per_ms + ns_per_tick + 1);
}

// A program that writes to its port without looking at the line is held, once the line's
// buffer of a few KiB is full, as a real serial port holds it: it cannot run far ahead of
// the baud rate.
TEST_F(SimTest, AWriterThatIgnoresTheLineIsHeldAsAtARealPort) {
  LineConfig c;
  c.baud = 9600;
  cable(c);
  int fd = ::open(sim_->device("a").c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const std::string chunk(1024, 'w');
  std::size_t accepted = 0;
  for (int tick = 0; tick < 10 * 19; ++tick) {
    ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n > 0) accepted += static_cast<std::size_t>(n);
    while (b_->ReadChar() >= 0) {
    }
    pass(1);
  }
  ::close(fd);
  const std::size_t carried = sim_->log().received_by("b").size();
  EXPECT_GT(carried, 8000u);
  EXPECT_LE(accepted, carried + 4096 + 2 * chunk.size());
}

TEST_F(SimTest, StalledReaderHoldsBackTheSenderAndLosesNothing) {
  cable();
  auto& a = a_;
  auto& b = b_;
  std::string data;
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>(i * 7 % 251));
  std::size_t sent = 0;
  int refused = 0;
  for (int i = 0; i < 2000 && sent < data.size(); ++i) {
    int rc = a->WriteBuffer({reinterpret_cast<const std::uint8_t*>(data.data()) + sent, data.size() - sent});
    sent += static_cast<std::size_t>(a->last_count());
    if (rc != 0 && a->last_count() == 0) ++refused;
    pass(1);
  }
  EXPECT_LT(sent, data.size());  // the sender was held back
  EXPECT_GT(refused, 0);
  EXPECT_LE(sim_->backlog("a"), 65536u + 65536u);
  std::string got;
  // The kit hands its queued bytes on when its port is looked at, so the sender's port is
  // looked at every turn. Virtual time moves no bytes through the kernel's ptys, so a turn
  // that brings nothing gives them a real moment; a few seconds at most.
  for (int idle_turns = 0; idle_turns < 5000 && got.size() < data.size();) {
    std::size_t before = got.size();
    for (int b_ = b->ReadChar(); b_ >= 0; b_ = b->ReadChar()) got.push_back(static_cast<char>(b_));
    if (sent < data.size()) {
      a->WriteBuffer({reinterpret_cast<const std::uint8_t*>(data.data()) + sent, data.size() - sent});
      sent += static_cast<std::size_t>(a->last_count());
    } else {
      a->TxUsed();
    }
    pass(1);
    if (got.size() == before) {
      ++idle_turns;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(got, data.substr(0, got.size()));
  EXPECT_EQ(got.size(), data.size());
}

class ModemLineTest : public SimTest {
 protected:
  void SetUp() override {
    LineConfig c;
    c.baud = 9600;
    modems(c, {"555-1234", false});
  }
  // The store's modem set to answer on the first ring, then a call from the hub.
  void call() {
    send(*store_, "ATS0=1\r");
    ASSERT_TRUE(wait_for(*store_, "OK\r\n", one_second));
    send(*hub_, "ATZ\r");
    ASSERT_TRUE(wait_for(*hub_, "OK\r\n", one_second));
    send(*hub_, "ATDT5551234\r");
    ASSERT_TRUE(wait_for(*hub_, "CONNECT 9600\r\n", 3 * one_second));
    std::string seen;
    ASSERT_TRUE(wait_for(*store_, "CONNECT 9600\r\n", one_second, &seen));
    EXPECT_NE(seen.find("RING"), std::string::npos);
  }
};

TEST_F(ModemLineTest, DialConnectTalkHangUpAndCallAgain) {
  EXPECT_EQ(hub_->CarrierDetect(), 0);
  call();
  EXPECT_EQ(hub_->CarrierDetect(), serial::carrier_high);
  EXPECT_EQ(store_->CarrierDetect(), serial::carrier_high);
  send(*hub_, "who");
  EXPECT_TRUE(wait_for(*store_, "who", one_second));
  send(*store_, "iam");
  EXPECT_TRUE(wait_for(*hub_, "iam", one_second));

  pass(2 * one_second);
  send(*hub_, "+++");
  EXPECT_TRUE(wait_for(*hub_, "OK\r\n", 2 * one_second));
  EXPECT_EQ(store_->CarrierDetect(), serial::carrier_high);  // still connected
  send(*hub_, "ATH0\r");
  EXPECT_TRUE(wait_for(*hub_, "OK\r\n", one_second));
  EXPECT_TRUE(wait_for(*store_, "NO CARRIER", one_second));
  EXPECT_EQ(hub_->CarrierDetect(), 0);
  EXPECT_EQ(store_->CarrierDetect(), 0);

  // The store's modem still answers by itself.
  send(*hub_, "ATDT555-1234\r");
  EXPECT_TRUE(wait_for(*hub_, "CONNECT", 3 * one_second));
  EXPECT_TRUE(wait_for(*store_, "CONNECT", one_second));
  auto events = sim_->log().events("store");
  EXPECT_GE(std::count(events.begin(), events.end(), "carrier on"), 2);
}

// The modem hears the port's bytes as they arrive at the port's rate: "+++" written while
// earlier data is still on its way reaches the modem right behind that data, with no silence
// before it, and is data; written after the data has left and a guard time of silence, it is
// the escape.
TEST_F(SimTest, EscapeCountsTheSilenceTheModemHears) {
  LineConfig c;
  c.baud = 300;
  modems(c, {"1", false});
  send(*store_, "ATS0=1\r");
  send(*hub_, "ATDT1\r");
  ASSERT_TRUE(wait_for(*hub_, "CONNECT 300\r\n", 5 * one_second));
  pass(2 * one_second);

  send(*hub_, std::string(60, 'd'));  // two seconds on the wire
  pass(one_second + 5);
  ASSERT_GT(hub_->TxUsed(), 0);
  send(*hub_, "+++");
  EXPECT_FALSE(wait_for(*hub_, "OK", 4 * one_second));
  EXPECT_EQ(sim_->modem("hub")->state(), ModemState::online);

  while (hub_->TxUsed() > 0) pass(1);
  pass(one_second + 5);
  send(*hub_, "+++");
  EXPECT_TRUE(wait_for(*hub_, "OK", 3 * one_second));
  EXPECT_EQ(sim_->modem("hub")->state(), ModemState::online_command);
}

TEST_F(ModemLineTest, CallsThatCannotConnect) {
  ASSERT_TRUE(sim_->add_port("other"));
  ASSERT_TRUE(sim_->add_modem("other", {"777", false}));
  auto other = open("other");
  call();
  // The store is busy on the hub's call.
  send(*other, "ATDT5551234\r");
  EXPECT_TRUE(wait_for(*other, "BUSY", one_second));
  // Nobody at this number.
  send(*other, "ATDT999\r");
  EXPECT_TRUE(wait_for(*other, "NO CARRIER", one_second));
}

TEST_F(ModemLineTest, UnansweredCallGivesUpWithNoAnswer) {
  // The store's modem is left without auto-answer: it rings, nobody picks up.
  send(*hub_, "ATDT5551234\r");
  std::string seen;
  EXPECT_TRUE(wait_for(*store_, "RING", one_second));
  EXPECT_TRUE(wait_for(*hub_, "NO ANSWER", 32 * one_second, &seen));
  EXPECT_EQ(seen.find("CONNECT"), std::string::npos);
  EXPECT_TRUE(sim_->modem("store")->idle());
}

TEST_F(SimTest, NeverAnsweringModemRingsOnly) {
  modems({}, {"1", true});
  send(*store_, "ATS0=1\r");
  send(*hub_, "ATDT1\r");
  EXPECT_TRUE(wait_for(*hub_, "NO ANSWER", 32 * one_second));
  EXPECT_EQ(collect(*store_, 1).find("CONNECT"), std::string::npos);
  EXPECT_FALSE(sim_->carrier("store"));
}

TEST_F(SimTest, CarrierIsLostAfterTheSetNumberOfBytes) {
  LineConfig c;
  c.faults.cut_after = 100;
  cable(c);
  auto& a = a_;
  auto& b = b_;
  send(*a, std::string(300, 'c'));
  std::string got = collect(*b, one_second);
  EXPECT_EQ(got, std::string(100, 'c'));
  EXPECT_EQ(a->CarrierDetect(), 0);
  EXPECT_EQ(b->CarrierDetect(), 0);
  auto events = sim_->log().events("a");
  EXPECT_NE(std::find(events.begin(), events.end(), "carrier lost"), events.end());
}

TEST_F(ModemLineTest, LostCarrierEndsTheCallOnBothModems) {
  // A fresh simulator with the cut set; the modems are those of the fixture's kind.
  hub_.reset();
  store_.reset();
  LineConfig c;
  c.baud = 9600;
  c.faults.cut_after = 10;
  modems(c, {"5551234", false});
  call();
  send(*hub_, std::string(50, 'z'));
  EXPECT_TRUE(wait_for(*hub_, "NO CARRIER", one_second));
  EXPECT_TRUE(wait_for(*store_, "NO CARRIER", one_second));
  EXPECT_EQ(store_->CarrierDetect(), 0);
}

TEST_F(SimTest, NoiseFlipsOneBitOfEveryByte) {
  LineConfig c;
  c.faults.flip_rate = 1.0;
  cable(c);
  auto& a = a_;
  auto& b = b_;
  std::string sent(50, 'A');
  send(*a, sent);
  std::string got = collect(*b, one_second);
  ASSERT_EQ(got.size(), sent.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(__builtin_popcount(static_cast<unsigned char>(got[i] ^ sent[i])), 1) << i;
  EXPECT_EQ(sim_->log().events("a").size(), 50u + 1u);  // 50 flips and carrier on
}

TEST_F(SimTest, TrafficLogFileHasOneLinePerEntry) {
  make();
  std::string path = (dir_.path() / "traffic.log").string();
  ASSERT_TRUE(sim_->log().write_to(path));
  sim_->add_port("a");
  sim_->add_port("b");
  sim_->add_cable("a", "b");
  auto a = open("a");
  auto b = open("b");
  send(*a, "hi\r\\");
  EXPECT_TRUE(wait_for(*b, "\\", one_second));
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  EXPECT_NE(text.find(" a event carrier on\n"), std::string::npos);
  EXPECT_NE(text.find(" a sent hi\\x0D\\\\\n"), std::string::npos);
  EXPECT_NE(text.find(" b received hi\\x0D\\\\\n"), std::string::npos);
}

TEST_F(SimTest, PortsAndStatusBlocksGoWithTheSimulator) {
  make();
  sim_->add_port("a");
  auto dev = sim_->device("a");
  EXPECT_TRUE(std::filesystem::exists(dev));
  EXPECT_TRUE(std::filesystem::exists(serial::line_status_path(dev.string())));
  sim_.reset();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dev)));
  EXPECT_FALSE(std::filesystem::exists(serial::line_status_path(dev.string())));
}

}  // namespace
}  // namespace qv::linesim::testing
