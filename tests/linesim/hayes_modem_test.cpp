/*
 * Drives a HayesModem as a plain state machine: the tests hand it bytes from the program, call
 * events and a time in nanoseconds, then check the actions it appends to a list. No real time
 * passes, so a delay is just a larger number in the next call. Timed effects such as the end of
 * the handshake, a repeated ring or a completed escape show up in tick, so a test must call it at
 * the moment it wants judged. The fixture's modem keeps its state from call to call, while the
 * table-driven tests build a new one for each case.
 */
#include "tools/linesim/hayes_modem.h"

#include <gtest/gtest.h>

namespace qv::linesim {
namespace {

using Kind = ModemAction::Kind;
constexpr std::int64_t s = 1'000'000'000;

std::span<const std::uint8_t> bytes(std::string_view t) {
  return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
}

// Joins only what goes back to the program. Dialling, answering and line data are skipped, so an
// empty result does not mean that the modem did nothing.
std::string port_text(const ModemActions& a) {
  std::string out;
  for (const auto& x : a)
    if (x.kind == Kind::to_port) out += x.bytes;
  return out;
}

bool has(const ModemActions& a, Kind k) {
  for (const auto& x : a)
    if (x.kind == k) return true;
  return false;
}

class ModemTest : public ::testing::Test {
 protected:
  // The list is new on each call, so a test sees just the actions this input caused.
  ModemActions send(std::string_view t, std::int64_t now) {
    ModemActions out;
    m.from_port(bytes(t), now, out);
    return out;
  }
  ModemActions tick(std::int64_t now) {
    ModemActions out;
    m.tick(now, out);
    return out;
  }
  // Brings the modem on line as the caller of a call answered at once.
  void connect(std::int64_t now) {
    send("ATDT1\r", now);
    m.start_handshake(now, 9600);
    // The handshake ends only when a tick reaches its full duration after the start; CONNECT and
    // the carrier are checked after that.
    ModemActions a = tick(now + ModemTimings{}.handshake_ns);
    ASSERT_EQ(port_text(a), "\r\nCONNECT 9600\r\n");
    ASSERT_TRUE(has(a, Kind::connect));
    ASSERT_TRUE(m.carrier());
  }
  HayesModem m{{"100", false}, {}};
};

TEST_F(ModemTest, CommandsAnswerWithEchoAndResult) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each expected text begins with the echo of the input, its "\r" and any backspace included, and
  // the reply follows. In the last case the backspace removes the "B", leaving "ATAS0=2", whose A
  // fails first.
  const Case cases[] = {
      {"AT\r", "AT\r\r\nOK\r\n"},
      {"atz\r", "atz\r\r\nOK\r\n"},
      {"ATS0=1\r", "ATS0=1\r\r\nOK\r\n"},
      {"+++ATH0\r", "+++ATH0\r\r\nOK\r\n"},  // bytes before AT are not looked at
      {"ATQ1\r", "ATQ1\r\r\nERROR\r\n"},
      {"AXT\r", "AXT\r"},                   // no AT: no reply
      {"ATS0\r", "ATS0\r\r\nERROR\r\n"},
      {"ATAB\bS0=2\r", "ATAB\bS0=2\r\r\nNO CARRIER\r\n"},  // A with no call ringing
  };
  for (const auto& c : cases) {
    HayesModem fresh{{}, {}};
    ModemActions out;
    fresh.from_port(bytes(c.in), 0, out);
    EXPECT_EQ(port_text(out), c.out) << c.in;
  }
}

TEST_F(ModemTest, EchoAndAutoAnswerAreSettingsThatResetClears) {
  send("ATE0S0=3\r", 0);
  EXPECT_FALSE(m.echo());
  EXPECT_EQ(m.auto_answer_rings(), 3);
  EXPECT_EQ(port_text(send("AT\r", 0)), "\r\nOK\r\n");
  send("ATZ\r", 0);
  EXPECT_TRUE(m.echo());
  EXPECT_EQ(m.auto_answer_rings(), 0);
}

TEST_F(ModemTest, DialWaitsForTheNetworkAndGivesUpUnanswered) {
  ModemActions a = send("ATDT555-1234\r", 0);
  ASSERT_TRUE(has(a, Kind::dial));
  // The dial action comes last in the list and carries the number without "ATDT" or the closing
  // "\r".
  EXPECT_EQ(a.back().bytes, "555-1234");
  EXPECT_EQ(m.state(), ModemState::dialing);
  EXPECT_EQ(port_text(send("AT\r", 1)), "");  // dialling: the port waits
  EXPECT_TRUE(tick(29 * s).empty());
  a = tick(30 * s);
  EXPECT_TRUE(has(a, Kind::give_up));
  EXPECT_EQ(port_text(a), "\r\nNO ANSWER\r\n");
  EXPECT_TRUE(m.idle());
}

TEST_F(ModemTest, RingsUntilAnsweredAfterS0Rings) {
  send("ATE0S0=2\r", 0);
  ModemActions a;
  // The first ring comes with the call itself and the second at the tick two seconds later, which
  // reaches the S0 count of 2 and answers.
  m.incoming_call(10 * s, a);
  EXPECT_EQ(port_text(a), "\r\nRING\r\n");
  EXPECT_FALSE(has(a, Kind::answer));
  a = tick(12 * s);
  EXPECT_EQ(port_text(a), "\r\nRING\r\n");
  EXPECT_TRUE(has(a, Kind::answer));
}

TEST_F(ModemTest, WithoutAutoAnswerTheProgramAnswers) {
  ModemActions a;
  m.incoming_call(0, a);
  EXPECT_FALSE(has(a, Kind::answer));
  EXPECT_EQ(port_text(tick(2 * s)), "\r\nRING\r\n");
  EXPECT_TRUE(has(send("ATA\r", 3 * s), Kind::answer));
}

TEST_F(ModemTest, NeverAnsweringModemOnlyRings) {
  HayesModem deaf{{"200", true}, {}};
  ModemActions a;
  // With S0=1 an ordinary modem would answer on the first ring, so the missing answer below comes
  // from the flag given at construction.
  deaf.from_port(bytes("ATS0=1\r"), 0, a);
  a.clear();
  deaf.incoming_call(0, a);
  EXPECT_FALSE(has(a, Kind::answer));
  a.clear();
  deaf.from_port(bytes("ATA\r"), 1, a);
  EXPECT_FALSE(has(a, Kind::answer));
}

TEST_F(ModemTest, OnLineEverythingIsDataIncludingPluses) {
  connect(0);
  // The silence since connecting is long enough, but the pluses follow other data in the same
  // write, so they go down the line as well.
  ModemActions a = send("ATH0\r+++", 5 * s);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].kind, Kind::to_line);
  EXPECT_EQ(a[0].bytes, "ATH0\r+++");
}

// The escape counts only with a guard time of silence before, between and after.
TEST_F(ModemTest, EscapeNeedsTheGuardSilence) {
  struct Case {
    const char* name;
    std::int64_t before;    // silence since the last data byte
    std::int64_t between;   // between the second and third "+"
    std::int64_t after;     // until the next byte (or the check)
    const char* next;       // the next byte, or none
    bool escapes;
  };
  const Case cases[] = {
      {"guarded", s, 0, s, nullptr, true},
      {"no silence before", s / 2, 0, s, nullptr, false},
      {"gap too long", s, s + 1, s, nullptr, false},
      {"data right after", s, 0, s / 2, "x", false},
      {"checked too soon", s, 0, s - 1, nullptr, false},
  };
  for (const auto& c : cases) {
    HayesModem modem{{}, {}};
    ModemActions a;
    modem.from_port(bytes("ATDT1\r"), 0, a);
    modem.start_handshake(0, 2400);
    modem.tick(s, a);
    a.clear();
    // In the guarded case data ends at 10 s, all three pluses arrive at 11 s and the check at 12 s
    // succeeds: exactly one second is enough. A check one nanosecond earlier fails.
    std::int64_t t = 10 * s;
    modem.from_port(bytes("data"), t, a);
    t += c.before;
    modem.from_port(bytes("++"), t, a);
    t += c.between;
    modem.from_port(bytes("+"), t, a);
    t += c.after;
    if (c.next != nullptr) modem.from_port(bytes(c.next), t, a);
    a.clear();
    modem.tick(t, a);
    // Two more seconds of quiet must not revive an escape that the "x" has already cancelled.
    if (c.next != nullptr) modem.tick(t + 2 * s, a);
    EXPECT_EQ(modem.state() == ModemState::online_command, c.escapes) << c.name;
    EXPECT_EQ(port_text(a), c.escapes ? "\r\nOK\r\n" : "") << c.name;
    EXPECT_TRUE(modem.carrier()) << c.name;
  }
}

TEST_F(ModemTest, HangUpAfterEscapeEndsTheCall) {
  connect(0);
  send("+++", 5 * s);
  tick(6 * s);
  ASSERT_EQ(m.state(), ModemState::online_command);
  ModemActions a = send("ATH0\r", 8 * s);
  EXPECT_TRUE(has(a, Kind::hang_up));
  // Echo is active again in command mode, although bytes sent on line were not echoed.
  EXPECT_EQ(port_text(a), "ATH0\r\r\nOK\r\n");
  EXPECT_FALSE(m.carrier());
  EXPECT_TRUE(m.idle());
}

TEST_F(ModemTest, FarEndHangingUpGivesNoCarrier) {
  connect(0);
  ModemActions a;
  m.call_ended(a);
  EXPECT_EQ(port_text(a), "\r\nNO CARRIER\r\n");
  EXPECT_TRUE(m.idle());
  // A ringing modem whose caller gives up just stops ringing.
  a.clear();
  m.incoming_call(0, a);
  a.clear();
  m.call_ended(a);
  EXPECT_EQ(port_text(a), "");
}

TEST_F(ModemTest, OverlongCommandLineIsAnError) {
  std::string line = "AT" + std::string(100, 'E') + "\r";
  // Cuts off the echo, which is as long as the line sent, to leave only the reply.
  EXPECT_EQ(port_text(send(line, 0)).substr(line.size()), "\r\nERROR\r\n");
}

}  // namespace
}  // namespace qv::linesim
