// A Hayes-compatible modem between a port and the simulated telephone network: it takes
// commands from the port, dials and answers, and once connected passes data until the
// escape "+++" (with a second of silence before, between and after) or the far end ends the
// call.
//
// Commands (a line starting "AT", any case, ended by CR; anything before "AT" is ignored):
//   Z        reset: echo on, no auto-answer, hang up
//   E0, E1   command echo off, on
//   D[T|P]n  dial number n; the result comes later (CONNECT <rate>, BUSY, NO ANSWER,
//            NO CARRIER)
//   A        answer a ringing call
//   H, H0    hang up
//   Sr=v     set register r; S0 is the number of rings after which a call is answered
//            (0: never by itself)
// Replies are verbose: CR LF, the word, CR LF. An unknown command gives ERROR.
//
// The modem does not touch the network itself: each call returns what it made the modem
// do (bytes for the port, data for the line, a dial, an answer, a hang-up), and the
// simulator carries that out between the two ends of a call.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::linesim {

struct ModemConfig {
  std::string number;          // the modem's telephone number; empty: it can only call out
  bool never_answers = false;  // rings, but never picks up
};

struct ModemTimings {
  std::int64_t guard_ns = 1'000'000'000;           // silence around "+++"
  std::int64_t ring_interval_ns = 2'000'000'000;   // between two RINGs
  std::int64_t answer_wait_ns = 30'000'000'000;    // a call not answered by then: NO ANSWER
  std::int64_t handshake_ns = 500'000'000;         // from the answer to CONNECT
};

enum class ModemState : std::uint8_t {
  command,         // on hook, taking commands
  dialing,         // waiting for the far end to answer
  ringing,         // a call comes in; still takes commands (ATA)
  handshake,       // answered, the two modems agree on the line
  online,          // data passes
  online_command,  // connected, but taking commands after "+++"
};

struct ModemAction {
  enum class Kind : std::uint8_t {
    to_port,  // bytes for the modem's port
    to_line,  // data for the far end
    dial,     // call the number in `bytes`
    answer,   // pick up the ringing call
    hang_up,  // end the call (the far end hears NO CARRIER)
    give_up,  // the call was not answered in time; stop the far end ringing
    connect,  // the handshake is done: carrier is up
  };
  Kind kind;
  std::string bytes;
};

using ModemActions = std::vector<ModemAction>;

class HayesModem {
 public:
  HayesModem(ModemConfig config, ModemTimings timings);

  // Bytes from the port at `now`.
  void from_port(std::span<const std::uint8_t> bytes, std::int64_t now, ModemActions& out);
  // Time passing: rings, the silence after "+++", a call not answered, the handshake.
  void tick(std::int64_t now, ModemActions& out);
  // When tick has something to do next.
  std::int64_t next_due() const;

  // From the network: a call comes in (rings at once, then every interval).
  void incoming_call(std::int64_t now, ModemActions& out);
  // The call was answered at `now`: both ends shake hands, then connect at `rate`.
  void start_handshake(std::int64_t now, std::int32_t rate);
  // The dial failed at once ("BUSY", "NO CARRIER").
  void dial_failed(std::string_view result, ModemActions& out);
  // The far end hung up, gave up ringing, or the line was lost.
  void call_ended(ModemActions& out);

  ModemState state() const { return state_; }
  bool carrier() const { return state_ == ModemState::online || state_ == ModemState::online_command; }
  bool idle() const { return state_ == ModemState::command; }
  bool echo() const { return echo_; }
  int auto_answer_rings() const { return s0_; }

 private:
  void command_byte(std::uint8_t b);
  void run_command_line(std::int64_t now, ModemActions& out);
  void reply(std::string_view word, ModemActions& out);
  bool on_hook();
  void hang_up(ModemActions& out);
  void online_byte(std::uint8_t b, std::int64_t now);

  static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
  static constexpr std::size_t max_line = 80;

  ModemConfig config_;
  ModemTimings timings_;
  ModemState state_ = ModemState::command;
  bool echo_ = true;
  int s0_ = 0;
  std::string line_;
  bool line_overflow_ = false;

  int rings_ = 0;
  std::int64_t next_ring_ = never;
  std::int64_t give_up_at_ = never;
  std::int64_t connect_at_ = never;
  std::int32_t rate_ = 0;

  std::int64_t last_data_ = 0;  // when the port last sent a byte while online
  int pluses_ = 0;
  std::int64_t plus_at_ = 0;
};

}  // namespace qv::linesim
