/*
 * Exercises the byte-level port functions over a pty: the code under test holds the slave end as
 * COM1, and the test plays the far side on the master end. Bytes cross the pty in real time, while
 * time-outs count ticks of the driven clock. A test therefore either sends and settles its bytes
 * before the call, or schedules bytes and keystrokes for a tick that comes while the call is
 * waiting. Results share one int: zero or more is a byte or success, negative is a status.
 */
#include <stdlib.h>
#include <unistd.h>

#include <array>

#include "link/scom.h"
#include "platform/serial/pty.h"
#include "tests/link/link_fixture.h"
#include "tests/serial/pty_fixture.h"

namespace qv::testing {
namespace {

// COM1 on a pty whose master end is the far side of the line.
class PortTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    pty_ = serial::PtyPair::create();
    ASSERT_NE(pty_, nullptr);
    ::setenv("QV_COM1", pty_->slave_path().c_str(), 1);
    // COM1 is found through QV_COM1, so the variable has to be set before this open.
    ASSERT_EQ(port_open(port_, "COM1", 9600, 8, 'N', 1), 0);
  }
  void TearDown() override {
    // The port goes before the base fixture is torn down. The pty stays until the fixture object
    // itself is destroyed, so the slave end is closed while its master still exists.
    port_.reset();
    ::unsetenv("QV_COM1");
    LinkTest::TearDown();
  }

  // A short write fails the test, but ASSERT returns only from this helper: the test that called
  // it runs on.
  void far_send(std::string_view bytes) {
    ASSERT_EQ(::write(pty_->master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The far side sends `bytes` when the clock reaches `tick`.
  void far_send_at(std::uint64_t tick, std::string bytes) {
    // The lambda keeps its own copy of the bytes, because it runs long after this call has
    // returned.
    clock_.at(tick, [this, bytes] { far_send(bytes); });
  }
  std::string far_receive(std::size_t want) { return serial::testing::read_master(pty_->master(), want); }
  // Lets bytes the far side sent cross the pty.
  void settle(std::int32_t n) {
    // Polls in real time, up to 2000 times half a millisecond, so about one second. It gives up
    // silently; the assertions after it have to notice missing bytes.
    for (int i = 0; i < 2000 && port_->RxUsed() < n; ++i) ::usleep(500);
  }

  std::unique_ptr<serial::PtyPair> pty_;
  std::unique_ptr<serial::SerialPort> port_;
};

TEST(PortIndexTest, OnlyComOneToFour) {
  // The index is the digit less one. Case and trailing blanks do not matter, but a leading blank
  // or anything else behind the digit is refused, so COM10 is not taken for COM1.
  const std::pair<const char*, int> cases[] = {
      {"COM1", 0}, {"COM2", 1}, {"COM4", 3}, {"com3", 2}, {"COM2   ", 1},
      {"COM0", -1}, {"COM5", -1}, {"COM10", -1}, {"COM1X", -1}, {"COM", -1}, {"CO", -1},
      {"", -1}, {"LPT1", -1}, {" COM1", -1}, {"COMA", -1},
  };
  for (auto [name, index] : cases) EXPECT_EQ(port_index(name), index) << '"' << name << '"';
}

TEST_F(PortTest, RefusedOpensReportTheirStatus) {
  struct Case {
    const char* name;
    std::int32_t baud;
    int data;
    char parity;
    int stop;
    status_code status;
  };
  // Each row has one thing wrong, so its status can come from that fault alone. The third row
  // relies on the fixture, which already holds COM1 open.
  const Case cases[] = {
      {"COM10", 9600, 8, 'N', 1, -4},  // not COM1: an invalid port
      {"LPT1", 9600, 8, 'N', 1, -4},
      {"COM1", 9600, 8, 'N', 1, -5},   // already open
      {"COM2", 9601, 8, 'N', 1, -25},
      {"COM2", 9600, 8, 'X', 1, -26},
      {"COM2", 9600, 9, 'N', 1, -27},
      {"COM2", 9600, 8, 'N', 3, -28},
  };
  for (const auto& c : cases) {
    std::unique_ptr<serial::SerialPort> slot;
    EXPECT_EQ(port_open(slot, c.name, c.baud, c.data, c.parity, c.stop), c.status) << c.name;
    // A refused open still fills the slot, so a caller can close the port without a null check and
    // gets -8 for it.
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(port_close(*slot), -8) << c.name;  // closeable; it was never open
  }
}

TEST_F(PortTest, OpenSwitchesXonXoffOn) {
  far_send("\x13");
  settle(0);
  EXPECT_EQ(port_ready(*port_), 0);  // the XOFF is the kit's, not a byte to read
  // While the far side's XOFF is in force a write comes back at once with -36; it does not wait
  // for the XON.
  EXPECT_EQ(port_putc(*port_, 'a'), -36);
  far_send("\x11");
  int rc = -36;
  // The XON needs real time to cross the pty, so the write is retried for about a tenth of a
  // second and stops at the first success.
  for (int i = 0; i < 100 && rc != 0; ++i) {
    ::usleep(1000);
    rc = port_putc(*port_, 'a');
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(far_receive(1), "a");
  EXPECT_EQ(port_close(*port_), 0);
  EXPECT_EQ(port_close(*port_), -8);
}

TEST_F(PortTest, WritesGoOutAtOnce) {
  // The length of 10 carries the NUL and "after" into the view. Made from the literal alone, the
  // view would end at "text" and the test would prove nothing.
  port_puts(*port_, std::string_view("text\0after", 10));  // stops at the NUL
  EXPECT_EQ(far_receive(4), "text");
  send_ack_burst(*port_);
  EXPECT_EQ(far_receive(5), std::string(5, '\x06'));
  send_nak_burst(*port_);
  EXPECT_EQ(far_receive(6), std::string(6, '\x15'));
}

TEST_F(PortTest, GetAndPeek) {
  EXPECT_EQ(port_getc(*port_), -10);  // buffer empty
  EXPECT_EQ(port_peek(*port_), -10);
  far_send("xy");
  settle(2);
  EXPECT_EQ(port_ready(*port_), 1);
  EXPECT_EQ(port_peek(*port_), 'x');
  EXPECT_EQ(port_getc(*port_), 'x');
  EXPECT_EQ(port_getc(*port_), 'y');
  EXPECT_EQ(port_ready(*port_), 0);
}

TEST_F(PortTest, TimedReadTimesOutWithinItsSeconds) {
  std::uint64_t start = now();
  EXPECT_EQ(port_getc_timed(*port_, 3), -2);
  // The lower bound is a second less than asked for, because the link's timers count whole seconds
  // and may start late in one.
  EXPECT_GE(now() - start, seconds_to_ticks(2));
  EXPECT_LE(now() - start, seconds_to_ticks(3) + 1);
  EXPECT_EQ(far_receive(0), "");  // a time-out writes nothing
}

TEST_F(PortTest, TimedReadTakesAByteThatComes) {
  std::uint64_t start = now();
  far_send_at(start + 10, "z");
  EXPECT_EQ(port_getc_timed(*port_, 3), 'z');
  // Three seconds are about 54 ticks, so a return by tick 12 shows that the byte ended the wait,
  // not the timer.
  EXPECT_LE(now() - start, 12u);
}

TEST_F(PortTest, EscapeAnsweredYesAborts) {
  std::uint64_t start = now();
  keys_.at(start + 5, key_escape);
  keys_.at(start + 8, 'y');
  // Escape alone only asks the question; the 'y' three ticks later ends the wait with -1.
  EXPECT_EQ(port_getc_timed(*port_, 30), -1);
  EXPECT_LE(now() - start, 9u);
}

TEST_F(PortTest, EscapeAnsweredNoGoesOnWithoutRestartingTheTimer) {
  std::uint64_t start = now();
  keys_.at(start + 30, key_escape);
  keys_.at(start + 35, 'n');
  keys_.at(start + 40, key_f1);  // any other key is dropped
  EXPECT_EQ(port_getc_timed(*port_, 4), -2);
  // Four seconds are about 73 ticks. A timer begun anew at the 'n' of tick 35 would run to tick 89
  // or later and break this bound.
  EXPECT_LE(now() - start, seconds_to_ticks(4) + 1);
}

TEST_F(PortTest, ByteThatComesDuringThePromptIsReadAfterANo) {
  std::uint64_t start = now();
  keys_.at(start + 5, key_escape);
  far_send_at(start + 7, "b");
  keys_.at(start + 12, 'n');
  EXPECT_EQ(port_getc_timed(*port_, 30), 'b');
  // The byte is there from tick 7, but the open question holds it back until the answer at tick
  // 12.
  EXPECT_GE(now() - start, 12u);
}

TEST_F(PortTest, WaitAckTakesTheRestOfAnAckBurstButNotOfANakBurst) {
  far_send(std::string(6, '\x15'));
  settle(6);
  EXPECT_EQ(wait_ack(*port_, 2), 21);
  // One NAK of six was taken and five are left; the caller has to clear them.
  EXPECT_EQ(port_->RxUsed(), 5);
  // Without this the next wait would return one of the old NAKs.
  port_->DrainInput();
  far_send(std::string(5, '\x06') + "M");
  settle(6);
  EXPECT_EQ(wait_ack(*port_, 2), 6);
  EXPECT_EQ(port_getc(*port_), 'M');
}

TEST_F(PortTest, WaitAnyCharDropsOthersAndHonoursTheListEnd) {
  // Values after the terminating 0, and after the twentieth, are not looked at.
  std::array<std::uint8_t, 22> list{};
  // The letters a to t fill all twenty places without a 0, so only the limit of twenty can end
  // this list.
  for (std::size_t i = 0; i < 20; ++i) list[i] = static_cast<std::uint8_t>('a' + i);
  list[20] = 'Y';
  list[21] = 'Z';
  const std::uint8_t short_list[] = {'k', 0, 'Q'};
  // The Q is dropped as well, since it stands behind the 0 in the short list; only the k matches.
  far_send("xyZYQk");
  settle(6);
  EXPECT_EQ(wait_any_char(*port_, 2, short_list), 'k');
  far_send("ZYj");
  settle(3);
  EXPECT_EQ(wait_any_char(*port_, 2, list), 'j');
  std::uint64_t start = now();
  EXPECT_EQ(wait_any_char(*port_, 2, short_list), -2);
  EXPECT_LE(now() - start, seconds_to_ticks(2) + 1);
}

TEST_F(PortTest, WaitStringMatchesAnyCaseAndLeavesWhatFollows) {
  far_send("\r\nRING\r\nconnect 9600\r\n");
  EXPECT_EQ(wait_string(*port_, 5, "CONNECT"), 0);
  EXPECT_EQ(port_getc(*port_), ' ');
  EXPECT_EQ(port_getc(*port_), '9');
}

TEST_F(PortTest, WaitStringDoesNotMatchAcrossANul) {
  far_send(std::string("CONN\0ECT", 8));
  std::uint64_t start = now();
  far_send_at(start + 30, "..CONNECT");
  EXPECT_EQ(wait_string(*port_, 10, "CONNECT"), 0);
  // Had the NUL been skipped, the first eight bytes would have matched at once, long before tick
  // 30.
  EXPECT_GE(now() - start, 30u);  // not the first, broken one
}

TEST_F(PortTest, WaitStringTimesOut) {
  far_send("CONNEC");
  EXPECT_EQ(wait_string(*port_, 2, "CONNECT"), -2);
}

TEST_F(PortTest, ReadUntilStopsAtTheTerminator) {
  far_send("MSG:who\rnext");
  std::array<char, 80> buf{};
  EXPECT_EQ(read_until(*port_, 5, buf, '\r'), 0);
  EXPECT_STREQ(buf.data(), "MSG:who");
  // The terminator is taken from the line but not stored, so the next read starts behind it.
  EXPECT_EQ(port_getc(*port_), 'n');
}

TEST_F(PortTest, ReadUntilNeverWritesPastTheBuffer) {
  std::array<char, 12> buf{};
  buf.fill('#');
  // The span leaves one '#' on either side to show a write outside it.
  std::span<char> inside(buf.data() + 1, 10);
  inside[0] = '\0';
  far_send(std::string(40, 'L') + "\r");
  EXPECT_EQ(read_until(*port_, 5, inside, '\r'), 0);
  // Ten places hold nine characters and the NUL. The other 31 are read and dropped, since the call
  // succeeds only at the terminator.
  EXPECT_EQ(std::string(inside.data()), std::string(9, 'L'));
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(buf[11], '#');
}

TEST_F(PortTest, ReadUntilTimeOutCoversTheWholeLine) {
  // A byte every second, never the terminator: the 5-second allowance is for the line, not
  // for each byte.
  std::uint64_t start = now();
  // Nineteen ticks are just over a second, and the bytes go on for about 21 seconds; a timer
  // restarted by each byte would not expire at five.
  for (std::uint64_t t = 10; t < 400; t += 19) far_send_at(start + t, "b");
  std::array<char, 80> buf{};
  EXPECT_EQ(read_until(*port_, 5, buf, '\r'), -2);
  EXPECT_LE(now() - start, seconds_to_ticks(5) + 1);
  // What came before the time-out stays in the buffer, terminated.
  EXPECT_GE(std::string(buf.data()).size(), 3u);
}

TEST_F(PortTest, CarrierGuardTakesOnlyZeroAndOne) {
  EXPECT_EQ(carrier_guard(), 0);
  set_carrier_guard(1);
  EXPECT_EQ(carrier_guard(), 1);
  // A value out of range is ignored and the earlier setting stays; it is not turned into 0 or 1.
  set_carrier_guard(2);
  EXPECT_EQ(carrier_guard(), 1);
  set_carrier_guard(-1);
  EXPECT_EQ(carrier_guard(), 1);
  // The setting belongs to no port, so it is put back to 0 for whatever runs next.
  set_carrier_guard(0);
  EXPECT_EQ(carrier_guard(), 0);
}

// Without a started screen kit (a run without a terminal) the waits never stop at the
// keyboard: they run to their time-out.
TEST_F(PortTest, NoKeyboardNeverBlocks) {
  kit::kit_shutdown();
  std::uint64_t start = now();
  EXPECT_EQ(port_getc_timed(*port_, 2), -2);
  EXPECT_LE(now() - start, seconds_to_ticks(2) + 1);
}

}  // namespace
}  // namespace qv::testing
