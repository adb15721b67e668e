// The line simulator: ports on pseudo-terminals, joined by direct cables or through Hayes
// modems and a telephone network with a phone book, so that two programs (or a test and a
// program) can talk over what looks to each like a serial port.
//
// Each port is a pty pair. The program opens dir/<name>, a link to the pty's slave end
// (give it as QV_COMn); beside it the simulator keeps dir/<name>.lines, the port's line
// status block (platform/serial/line_status.h) with carrier detect and the count of bytes
// the line has taken from the port. The simulator speaks through the master end.
//
// Each port's bytes leave it at the configured baud rate (or at once): onto its cable, or
// into its modem, which hears each byte as it arrives (so the guard time around "+++" is
// the modem's, counted from the bytes the port had queued before). A line (a cable, or a
// call between two modems) then carries the data after the configured latency and with the
// configured faults. A cable has carrier while it is whole; a modem port has carrier while
// its call is connected. The traffic log records every byte each port sent and received and
// every event.
//
// The simulator does its work in step(): tests call it with a clock they move themselves,
// so a whole call runs in virtual time; the program calls it in a loop on the steady clock.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/line_status.h"
#include "platform/serial/pty.h"
#include "tools/linesim/faults.h"
#include "tools/linesim/hayes_modem.h"
#include "tools/linesim/pacer.h"
#include "tools/linesim/sim_clock.h"
#include "tools/linesim/traffic_log.h"

namespace qv::linesim {

struct LineConfig {
  std::int32_t baud = 0;          // 0: bytes cross at once
  int bits_per_char = 10;         // start, 8 data, stop
  std::int64_t latency_ns = 0;    // added to every byte's way
  FaultPlan faults;
  ModemTimings timings;
  std::int32_t connect_rate = 0;  // the rate CONNECT reports; 0: the baud rate, or 115200
  bool keep_data = true;          // keep data bytes in the in-memory log
};

class Simulator {
 public:
  Simulator(std::filesystem::path dir, LineConfig config, SimClock& clock);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // A new port named `name` (letters, digits, "-" and "_"); false when the name is taken or
  // refused, or no pty can be had.
  bool add_port(const std::string& name);
  // A direct cable between two ports that have neither cable nor modem.
  bool add_cable(const std::string& a, const std::string& b);
  // A modem on a port that has neither; its number goes into the phone book.
  bool add_modem(const std::string& port, const ModemConfig& config);

  // The device path a program opens for the port.
  std::filesystem::path device(const std::string& port) const;

  // Moves everything that is due now; then, when `max_wait_ms` is above 0, waits for the
  // ports up to that long or until the next byte or modem event is due.
  void step(int max_wait_ms);

  // Carrier detect as the port sees it.
  bool carrier(const std::string& port) const;
  // The port's modem, or null.
  const HayesModem* modem(const std::string& port) const;
  // Bytes received from the port and not yet carried on or consumed.
  std::size_t backlog(const std::string& port) const;

  TrafficLog& log() { return log_; }

 private:
  struct Chunk {
    std::int64_t ready;
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
  };
  struct Flying {
    std::int64_t arrive;
    std::uint8_t byte;
  };
  // One direction of a line: its faults, and the bytes still on their way to the far port.
  struct Direction {
    Direction(int to, const LineConfig& c, std::uint64_t stream) : to(to), faults(c.faults, stream) {}
    int to;
    FaultInjector faults;
    std::deque<Flying> flying;
    FaultKind last_fault = FaultKind::none;
  };
  struct Line {
    bool is_call = false;
    bool cut = false;
    int a = -1;
    int b = -1;
    std::unique_ptr<Direction> ab;  // from a to b
    std::unique_ptr<Direction> ba;
  };
  struct Port {
    std::string name;
    std::unique_ptr<serial::PtyPair> pty;
    std::filesystem::path link;
    std::unique_ptr<serial::LineStatusWriter> status;
    std::optional<HayesModem> modem;
    int cable = -1;  // line index of the port's cable
    int call = -1;   // line index of the modem's call (while dialling, ringing or connected)
    int peer = -1;   // the other port of the cable or call
    // The port's bytes on their way out, at the baud rate.
    Pacer pacer{0, 10};
    std::deque<Chunk> waiting;
    std::size_t waiting_bytes = 0;
    std::vector<std::uint8_t> outbox;  // bytes for the program, not yet taken by the pty
    std::size_t outbox_head = 0;
    std::uint64_t taken = 0;
    bool carrier_shown = false;
    bool writer_held = false;  // the pty holds the program's writes
  };

  int find(const std::string& name) const;
  Line* line_of(int port);
  Direction* direction_from(Line& line, int port);
  void open_line(std::size_t li);
  std::size_t backlog_limit() const;
  // Bytes the port may still take from its program now.
  std::size_t room(int port) const;
  void hold_writers();
  void read_ports(std::int64_t now);
  void pace_port(int p, std::int64_t now);
  void reached_end(int p, std::span<const std::uint8_t> bytes, std::int64_t t, std::int64_t now);
  void put_on_line(int p, std::span<const std::uint8_t> bytes, std::int64_t t, std::int64_t now);
  void apply(int p, ModemActions& actions, std::int64_t t, std::int64_t now);
  void dial(int p, const std::string& number, std::int64_t now);
  void answer(int p, std::int64_t now);
  void end_call(int p, std::int64_t now);
  void call_lost(int p, std::int64_t now);
  void drop_line(Line& line);
  void tick_modems(std::int64_t now);
  void deliver_due(Line& line, std::int64_t now);
  void cut_line(Line& line, std::int64_t now);
  void deliver(int port, std::span<const std::uint8_t> bytes, std::int64_t now);
  void to_port(int port, std::string_view bytes, std::int64_t now);
  void write_outboxes();
  void update_status(std::int64_t now);
  std::int64_t next_due() const;
  bool port_carrier(const Port& p) const;

  std::filesystem::path dir_;
  LineConfig config_;
  SimClock& clock_;
  std::vector<Port> ports_;
  std::vector<Line> lines_;
  std::map<std::string, int> phone_book_;  // number -> port
  std::int64_t data_bytes_ = 0;            // data carried on all lines, for the cut fault
  bool cut_done_ = false;
  std::vector<std::size_t> cut_pending_;   // lines the cut fault reached during this step
  std::vector<std::uint8_t> read_buf_;
  TrafficLog log_;
};

}  // namespace qv::linesim
