/*
 * Runs the modem as a state machine: port bytes, network events and the clock change state_ and
 * append actions in the order they are to be carried out. from_port feeds either the escape
 * detector and the line or the command buffer, depending on state_. Dialling and answering only
 * ask for something; the caller reports the outcome through start_handshake, dial_failed or
 * call_ended. Deadlines are absolute times on the caller's clock, `never` when unset; tick acts on
 * the one for the present state.
 */
#include "tools/linesim/hayes_modem.h"

#include <algorithm>
#include <cctype>

namespace qv::linesim {
namespace {

constexpr std::uint8_t cr = 13;
constexpr std::uint8_t lf = 10;
constexpr std::uint8_t bs = 8;
constexpr std::uint8_t escape_char = '+';

bool takes_commands(ModemState s) {
  return s == ModemState::command || s == ModemState::ringing || s == ModemState::online_command;
}

}  // namespace

HayesModem::HayesModem(ModemConfig config, ModemTimings timings)
    : config_(std::move(config)), timings_(timings) {}

void HayesModem::reply(std::string_view word, ModemActions& out) {
  out.push_back({ModemAction::Kind::to_port, "\r\n" + std::string(word) + "\r\n"});
}

// The state is looked at for each byte, since a command can change it in mid-span: after "ATD5"
// and CR the modem is dialling, and the bytes that follow are dropped.
void HayesModem::from_port(std::span<const std::uint8_t> bytes, std::int64_t now,
                           ModemActions& out) {
  std::string data;
  std::string echoed;
  auto flush_echo = [&] {
    // A moved-from string has no defined content, so the clear below is what makes it empty for
    // the next characters.
    if (!echoed.empty()) out.push_back({ModemAction::Kind::to_port, std::move(echoed)});
    echoed.clear();
  };
  for (std::uint8_t b : bytes) {
    if (state_ == ModemState::online) {
      // The escape characters are only counted here. They still go to the far end as data.
      online_byte(b, now);
      data.push_back(static_cast<char>(b));
      continue;
    }
    if (!takes_commands(state_)) continue;  // dialing or shaking hands: the port waits
    // Echo is decided before the line runs, so the CR that ends "ATE0" is still echoed.
    if (echo_) echoed.push_back(static_cast<char>(b));
    if (b == cr) {
      // Sends the echo first, so that the port sees its own line before the reply to it.
      flush_echo();
      run_command_line(now, out);
    } else {
      command_byte(b);
    }
  }
  flush_echo();
  if (!data.empty()) out.push_back({ModemAction::Kind::to_line, std::move(data)});
}

// The escape is three escape characters with a guard time of silence before the first and
// after the last, and no more than a guard time between them. The silence after is checked
// by tick.
void HayesModem::online_byte(std::uint8_t b, std::int64_t now) {
  if (b == escape_char) {
    if (pluses_ > 0 && pluses_ < 3 && now - plus_at_ <= timings_.guard_ns)
      ++pluses_;
    else
      pluses_ = now - last_data_ >= timings_.guard_ns ? 1 : 0;
    plus_at_ = now;
  } else {
    pluses_ = 0;
  }
  last_data_ = now;
}

void HayesModem::command_byte(std::uint8_t b) {
  if (b == lf) return;
  if (b == bs) {
    if (!line_.empty()) line_.pop_back();
    return;
  }
  if (line_.size() >= max_line) {
    // The flag stays set until the CR, even if backspaces shorten the line again, so a command
    // that lost characters is refused and not run in part.
    line_overflow_ = true;
    return;
  }
  line_.push_back(static_cast<char>(b));
}

// Back on hook, taking commands with nothing due; true when the modem was off hook (dialling,
// shaking hands or in a call).
bool HayesModem::on_hook() {
  // Must be read before state_ is overwritten. A ringing modem still counts as on hook, so hang_up
  // sends no action for it.
  bool was_off_hook = state_ != ModemState::command && state_ != ModemState::ringing;
  state_ = ModemState::command;
  next_ring_ = give_up_at_ = connect_at_ = never;
  pluses_ = 0;
  return was_off_hook;
}

void HayesModem::hang_up(ModemActions& out) {
  if (on_hook()) out.push_back({ModemAction::Kind::hang_up, {}});
}

void HayesModem::run_command_line(std::int64_t now, ModemActions& out) {
  // The buffer and the overflow flag are reset before anything can return, so each line starts
  // fresh.
  std::string text = std::move(line_);
  line_.clear();
  bool overflow = line_overflow_;
  line_overflow_ = false;
  std::size_t at = std::string::npos;
  // Writing the bound as i + 1 keeps it right for an empty line, where size() - 1 would wrap
  // around.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) == 'A' &&
        std::toupper(static_cast<unsigned char>(text[i + 1])) == 'T') {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) return;  // not a command: no reply
  if (overflow) {
    reply("ERROR", out);
    return;
  }
  std::string cmd;
  // Drops spaces and raises case, so "at dt 555" leaves "DT555".
  for (char c : text.substr(at + 2))
    if (c != ' ') cmd.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));

  // Reads a number at i and moves past it, giving -1 when there is no digit. Clamping at every
  // step rules out overflow: "300" goes 3, 30, 255.
  auto digits = [&](std::size_t& i) {
    int v = -1;
    while (i < cmd.size() && std::isdigit(static_cast<unsigned char>(cmd[i]))) {
      v = (v < 0 ? 0 : v * 10) + (cmd[i] - '0');
      if (v > 255) v = 255;
      ++i;
    }
    return v;
  };

  std::size_t i = 0;
  // Commands take effect from left to right, and an error does not undo the earlier ones: "ATE0X"
  // turns echo off and then replies ERROR.
  while (i < cmd.size()) {
    char c = cmd[i++];
    switch (c) {
      case 'Z':
        hang_up(out);
        echo_ = true;
        s0_ = 0;
        rings_ = 0;
        reply("OK", out);
        return;  // the rest of a line after Z is not looked at
      case 'E': {
        int v = digits(i);
        if (v > 1) return reply("ERROR", out);
        // A bare E gives -1 and so turns echo off, the same as E0.
        echo_ = v == 1;
        break;
      }
      case 'H': {
        int v = digits(i);
        if (v > 1) return reply("ERROR", out);
        if (v <= 0) hang_up(out);
        break;
      }
      case 'A':
        // The state stays ringing until the network calls start_handshake, and no OK is sent
        // because CONNECT is the reply.
        if (state_ == ModemState::ringing && !config_.never_answers) {
          out.push_back({ModemAction::Kind::answer, {}});
        } else {
          reply("NO CARRIER", out);
        }
        return;
      case 'D': {
        // Refused while ringing or during a call. Otherwise the whole rest of the line is the
        // number, so nothing can follow D.
        if (state_ != ModemState::command) return reply("ERROR", out);
        if (i < cmd.size() && (cmd[i] == 'T' || cmd[i] == 'P')) ++i;
        std::string number = cmd.substr(i);
        state_ = ModemState::dialing;
        give_up_at_ = now + timings_.answer_wait_ns;
        out.push_back({ModemAction::Kind::dial, number});
        return;
      }
      case 'S': {
        int reg = digits(i);
        if (reg < 0 || i >= cmd.size() || cmd[i] != '=') return reply("ERROR", out);
        ++i;
        int v = digits(i);
        if (v < 0) return reply("ERROR", out);
        // Other registers are accepted with OK, but their values are not kept.
        if (reg == 0) s0_ = v;
        break;
      }
      default:
        return reply("ERROR", out);
    }
  }
  // Reached with an empty command too, so a bare "AT" gets OK.
  reply("OK", out);
}

void HayesModem::tick(std::int64_t now, ModemActions& out) {
  switch (state_) {
    case ModemState::online:
      if (pluses_ == 3 && now - plus_at_ >= timings_.guard_ns) {
        pluses_ = 0;
        state_ = ModemState::online_command;
        reply("OK", out);
      }
      break;
    case ModemState::dialing:
      if (now >= give_up_at_) {
        state_ = ModemState::command;
        give_up_at_ = never;
        out.push_back({ModemAction::Kind::give_up, {}});
        reply("NO ANSWER", out);
      }
      break;
    case ModemState::ringing:
      // A late tick catches up with one RING for each interval missed, as next_ring_ moves on from
      // its own schedule and not from `now`. With S0=2 and rings at 0 and 2 s, the answer is asked
      // for at 2 s.
      while (now >= next_ring_) {
        ++rings_;
        next_ring_ += timings_.ring_interval_ns;
        reply("RING", out);
        if (s0_ > 0 && rings_ >= s0_ && !config_.never_answers) {
          out.push_back({ModemAction::Kind::answer, {}});
          break;
        }
      }
      break;
    case ModemState::handshake:
      if (now >= connect_at_) {
        state_ = ModemState::online;
        connect_at_ = never;
        // Counts the connection as the last data, so the silence before an escape starts here.
        last_data_ = now;
        pluses_ = 0;
        reply("CONNECT " + std::to_string(rate_), out);
        out.push_back({ModemAction::Kind::connect, {}});
      }
      break;
    default:
      break;
  }
}

// Mirrors the conditions in tick; a deadline added to one has to be added to the other.
std::int64_t HayesModem::next_due() const {
  switch (state_) {
    case ModemState::online:
      return pluses_ == 3 ? plus_at_ + timings_.guard_ns : never;
    case ModemState::dialing:
      return give_up_at_;
    case ModemState::ringing:
      return next_ring_;
    case ModemState::handshake:
      return connect_at_;
    default:
      return never;
  }
}

void HayesModem::incoming_call(std::int64_t now, ModemActions& out) {
  state_ = ModemState::ringing;
  rings_ = 0;
  // Being due at once, the first RING comes from the tick below, and with S0=1 the answer does
  // too.
  next_ring_ = now;
  tick(now, out);
}

void HayesModem::start_handshake(std::int64_t now, std::int32_t rate) {
  state_ = ModemState::handshake;
  // Serves both the called and the calling end, so it clears the ring and the answer deadline
  // alike.
  next_ring_ = give_up_at_ = never;
  connect_at_ = now + timings_.handshake_ns;
  rate_ = rate;
}

void HayesModem::dial_failed(std::string_view result, ModemActions& out) {
  state_ = ModemState::command;
  give_up_at_ = never;
  reply(result, out);
}

void HayesModem::call_ended(ModemActions& out) {
  rings_ = 0;
  // A modem that was only ringing goes quiet without a word; one that was dialling or in a call
  // reports NO CARRIER. No hang_up action is sent, since the call is already over.
  if (on_hook()) reply("NO CARRIER", out);
}

}  // namespace qv::linesim
