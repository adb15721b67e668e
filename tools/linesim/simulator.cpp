#include "tools/linesim/simulator.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace qv::linesim {
namespace {

constexpr std::size_t read_chunk = 65536;
// A port takes no more from its program while this much of its data still waits to go out,
// or while its far end has this much that its program has not taken: a reader that stops
// holds back its sender instead of filling the simulator. On a line with a baud rate that is
// what a serial port buffers (a Linux tty's output buffer), so a writer is held as a real
// port would hold it; an unthrottled line keeps large blocks moving instead.
constexpr std::size_t port_buffer = 4096;
constexpr std::size_t unthrottled_backlog = 65536;
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
// The shortest wait for something due: bytes arrive within this of their time (at 115200 baud
// a character takes 87 us), and a busy line costs no spin.
constexpr std::int64_t min_wait_ns = 100'000;

bool valid_name(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
  });
}

// Phone numbers match on their digits alone ("555-1234" is "5551234").
std::string dial_digits(std::string_view number) {
  std::string d;
  for (char c : number)
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') d.push_back(c);
  return d;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

Simulator::Simulator(std::filesystem::path dir, LineConfig config, SimClock& clock)
    : dir_(std::move(dir)), config_(config), clock_(clock) {
  log_.keep_data(config_.keep_data);
}

Simulator::~Simulator() {
  std::error_code ec;
  for (auto& p : ports_) {
    p.status.reset();
    std::filesystem::remove(serial::line_status_path(p.link.string()), ec);
    std::filesystem::remove(p.link, ec);
  }
}

int Simulator::find(const std::string& name) const {
  for (std::size_t i = 0; i < ports_.size(); ++i)
    if (ports_[i].name == name) return static_cast<int>(i);
  return -1;
}

bool Simulator::add_port(const std::string& name) {
  if (!valid_name(name) || find(name) >= 0) return false;
  Port p;
  p.name = name;
  p.pacer = Pacer(config_.baud, config_.bits_per_char);
  p.pty = serial::PtyPair::create();
  if (!p.pty) return false;
  p.link = dir_ / name;
  std::error_code ec;
  std::filesystem::remove(p.link, ec);
  std::filesystem::create_symlink(p.pty->slave_path(), p.link, ec);
  if (ec) return false;
  serial::LineStatus initial;
  initial.carrier = false;
  initial.paced = config_.baud > 0;
  p.status = serial::LineStatusWriter::create(serial::line_status_path(p.link.string()), initial);
  if (!p.status) {
    std::filesystem::remove(p.link, ec);
    return false;
  }
  ports_.push_back(std::move(p));
  return true;
}

bool Simulator::add_cable(const std::string& a, const std::string& b) {
  int ia = find(a), ib = find(b);
  if (ia < 0 || ib < 0 || ia == ib) return false;
  for (int i : {ia, ib})
    if (ports_[i].cable >= 0 || ports_[i].modem) return false;
  std::size_t n = lines_.size();
  Line line;
  line.a = ia;
  line.b = ib;
  lines_.push_back(std::move(line));
  open_line(n);
  ports_[ia].cable = ports_[ib].cable = static_cast<int>(n);
  ports_[ia].peer = ib;
  ports_[ib].peer = ia;
  update_status(clock_.now_ns());
  return true;
}

bool Simulator::add_modem(const std::string& port, const ModemConfig& config) {
  int p = find(port);
  if (p < 0 || ports_[p].cable >= 0 || ports_[p].modem) return false;
  std::string number = dial_digits(config.number);
  if (!number.empty()) {
    if (phone_book_.count(number) != 0) return false;
    phone_book_[number] = p;
  }
  ports_[p].modem.emplace(config, config_.timings);
  return true;
}

std::filesystem::path Simulator::device(const std::string& port) const {
  int p = find(port);
  return p < 0 ? std::filesystem::path() : ports_[p].link;
}

bool Simulator::port_carrier(const Port& p) const {
  if (p.modem) return p.modem->carrier();
  if (p.cable >= 0) return !lines_[p.cable].cut;
  return false;
}

bool Simulator::carrier(const std::string& port) const {
  int p = find(port);
  return p >= 0 && port_carrier(ports_[p]);
}

const HayesModem* Simulator::modem(const std::string& port) const {
  int p = find(port);
  return p >= 0 && ports_[p].modem ? &*ports_[p].modem : nullptr;
}

std::size_t Simulator::backlog(const std::string& port) const {
  int p = find(port);
  return p < 0 ? 0 : ports_[p].waiting_bytes;
}

Simulator::Line* Simulator::line_of(int port) {
  const Port& p = ports_[port];
  int li = p.cable >= 0 ? p.cable : p.call;
  if (li < 0 || lines_[li].cut || !lines_[li].ab) return nullptr;
  return &lines_[li];
}

// Data can flow on line `li` from now on. Each direction draws its faults from a stream of its
// own, numbered by the line's place.
void Simulator::open_line(std::size_t li) {
  Line& line = lines_[li];
  line.ab = std::make_unique<Direction>(line.b, config_, 2 * li);
  line.ba = std::make_unique<Direction>(line.a, config_, 2 * li + 1);
}

Simulator::Direction* Simulator::direction_from(Line& line, int port) {
  return line.a == port ? line.ab.get() : line.ba.get();
}

std::size_t Simulator::backlog_limit() const { return config_.baud > 0 ? port_buffer : unthrottled_backlog; }

std::size_t Simulator::room(int port) const {
  const Port& p = ports_[port];
  const std::size_t limit = backlog_limit();
  if (p.waiting_bytes >= limit) return 0;
  if (p.peer >= 0) {
    const Port& far = ports_[p.peer];
    if (far.outbox.size() - far.outbox_head >= limit) return 0;
  }
  return limit - p.waiting_bytes;
}

void Simulator::read_ports(std::int64_t now) {
  read_buf_.resize(read_chunk);
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    Port& p = ports_[i];
    // A pty hands over a few KiB per read: take what it has, up to a step's share, so a fast
    // writer costs one step per large block rather than per read.
    for (std::size_t got = 0; got < read_chunk;) {
      const std::size_t want = std::min(read_buf_.size(), room(static_cast<int>(i)));
      if (want == 0) break;
      ssize_t n = ::read(p.pty->master(), read_buf_.data(), want);
      if (n <= 0) break;
      std::vector<std::uint8_t> bytes(read_buf_.begin(), read_buf_.begin() + n);
      log_.sent(now, p.name, bytes);
      p.waiting_bytes += bytes.size();
      p.waiting.push_back({now, std::move(bytes)});
      got += static_cast<std::size_t>(n);
    }
  }
}

// Moves the port's bytes out at its pace: each reaches the cable or the modem when its last
// bit has left the port. Bytes that reach the end at the same moment go on together.
void Simulator::pace_port(int pi, std::int64_t now) {
  Port& p = ports_[pi];
  if (!p.pacer.paced()) {
    // Unthrottled, every byte has left the moment it came: whole reads go on as they are.
    while (!p.waiting.empty()) {
      Chunk c = std::move(p.waiting.front());
      p.waiting.pop_front();
      std::span<const std::uint8_t> rest(c.bytes.data() + c.pos, c.bytes.size() - c.pos);
      p.taken += rest.size();
      p.waiting_bytes -= std::min<std::size_t>(p.waiting_bytes, rest.size());
      reached_end(pi, rest, c.ready, now);
    }
    return;
  }
  std::vector<std::uint8_t> run;
  std::int64_t run_at = 0;
  std::uint64_t started = 0;
  auto flush = [&] {
    if (!run.empty()) reached_end(pi, run, run_at, now);
    run.clear();
  };
  while (!p.waiting.empty()) {
    Chunk& c = p.waiting.front();
    while (c.pos < c.bytes.size()) {
      std::int64_t start = p.pacer.start_time(c.ready);
      if (start > now) break;
      std::int64_t done = p.pacer.send(start);
      if (done != run_at) flush();
      run_at = done;
      run.push_back(c.bytes[c.pos++]);
      ++started;
    }
    if (c.pos < c.bytes.size()) break;
    p.waiting.pop_front();
  }
  p.waiting_bytes -= std::min<std::size_t>(p.waiting_bytes, started);
  p.taken += started;
  flush();
}

void Simulator::reached_end(int p, std::span<const std::uint8_t> bytes, std::int64_t t,
                            std::int64_t now) {
  Port& port = ports_[p];
  if (port.modem) {
    ModemActions actions;
    port.modem->from_port(bytes, t, actions);
    apply(p, actions, t, now);
  } else if (port.cable >= 0) {
    put_on_line(p, bytes, t, now);
  }
  // A port on no line: its bytes go nowhere.
}

void Simulator::put_on_line(int p, std::span<const std::uint8_t> bytes, std::int64_t t,
                            std::int64_t now) {
  Line* line = line_of(p);
  if (line == nullptr) return;
  Direction& d = *direction_from(*line, p);
  const bool cut_armed = !cut_done_ && config_.faults.cut_after >= 0;
  if (!config_.faults.any_noise() && t + config_.latency_ns <= now && d.flying.empty() &&
      (!cut_armed || data_bytes_ + static_cast<std::int64_t>(bytes.size()) < config_.faults.cut_after)) {
    // A clean line with nothing on its way: the bytes arrive as they are, all at once.
    data_bytes_ += static_cast<std::int64_t>(bytes.size());
    deliver(d.to, bytes, now);
    return;
  }
  std::vector<std::uint8_t> now_bytes;
  for (std::uint8_t b : bytes) {
    FaultKind kind;
    bool kept = d.faults.apply(b, kind);
    if (kind != FaultKind::none && (kind != FaultKind::burst || d.last_fault != FaultKind::burst)) {
      static constexpr const char* names[] = {"", "bit flipped", "noise burst", "byte dropped"};
      log_.event(now, ports_[p].name,
                 std::string(names[static_cast<int>(kind)]) + " at " + std::to_string(data_bytes_));
    }
    d.last_fault = kind;
    ++data_bytes_;
    if (kept) {
      std::int64_t arrive = t + config_.latency_ns;
      if (arrive <= now && d.flying.empty())
        now_bytes.push_back(b);
      else
        d.flying.push_back({arrive, b});
    }
    if (!cut_done_ && config_.faults.cut_after >= 0 && data_bytes_ >= config_.faults.cut_after) {
      cut_done_ = true;
      cut_pending_.push_back(static_cast<std::size_t>(line - lines_.data()));
      break;
    }
  }
  if (!now_bytes.empty()) deliver(d.to, now_bytes, now);
}

void Simulator::apply(int p, ModemActions& actions, std::int64_t t, std::int64_t now) {
  for (std::size_t k = 0; k < actions.size(); ++k) {
    ModemAction a = std::move(actions[k]);
    switch (a.kind) {
      case ModemAction::Kind::to_port:
        to_port(p, a.bytes, now);
        break;
      case ModemAction::Kind::to_line:
        put_on_line(p, bytes_of(a.bytes), t, now);
        break;
      case ModemAction::Kind::dial:
        log_.event(now, ports_[p].name, "dial " + a.bytes);
        dial(p, a.bytes, now);
        break;
      case ModemAction::Kind::answer:
        answer(p, now);
        break;
      case ModemAction::Kind::hang_up:
        log_.event(now, ports_[p].name, "hang up");
        end_call(p, now);
        break;
      case ModemAction::Kind::give_up:
        log_.event(now, ports_[p].name, "no answer");
        end_call(p, now);
        break;
      case ModemAction::Kind::connect:
        log_.event(now, ports_[p].name, "connect");
        break;
    }
  }
}

void Simulator::dial(int p, const std::string& number, std::int64_t now) {
  ModemActions out;
  auto it = phone_book_.find(dial_digits(number));
  if (it == phone_book_.end() || it->second == p) {
    ports_[p].modem->dial_failed("NO CARRIER", out);
    apply(p, out, now, now);
    return;
  }
  int callee = it->second;
  if (!ports_[callee].modem->idle()) {
    log_.event(now, ports_[callee].name, "busy");
    ports_[p].modem->dial_failed("BUSY", out);
    apply(p, out, now, now);
    return;
  }
  Line line;
  line.is_call = true;
  line.a = p;
  line.b = callee;
  std::uint64_t n = lines_.size();
  lines_.push_back(std::move(line));
  ports_[p].call = ports_[callee].call = static_cast<int>(n);
  ports_[p].peer = callee;
  ports_[callee].peer = p;
  log_.event(now, ports_[callee].name, "ring");
  ports_[callee].modem->incoming_call(now, out);
  apply(callee, out, now, now);
}

void Simulator::answer(int p, std::int64_t now) {
  int caller = ports_[p].peer;
  if (caller < 0 || ports_[p].call < 0) return;
  open_line(static_cast<std::size_t>(ports_[p].call));
  std::int32_t rate = config_.connect_rate > 0 ? config_.connect_rate
                      : config_.baud > 0      ? config_.baud
                                              : 115200;
  log_.event(now, ports_[p].name, "answer");
  ports_[p].modem->start_handshake(now, rate);
  ports_[caller].modem->start_handshake(now, rate);
}

void Simulator::drop_line(Line& line) {
  line.cut = true;
  for (Direction* d : {line.ab.get(), line.ba.get()})
    if (d) d->flying.clear();
}

// Ends the port's call. A hang-up tells the far end NO CARRIER; a caller who gives up leaves
// the far end silent, as a phone that stops ringing does.
void Simulator::end_call(int p, std::int64_t now) {
  int li = ports_[p].call;
  int other = ports_[p].peer;
  ports_[p].call = -1;
  ports_[p].peer = -1;
  if (li >= 0) drop_line(lines_[li]);
  if (other >= 0 && ports_[other].call == li) call_lost(other, now);
}

// The port's modem is told its call is over, and says so to its port.
void Simulator::call_lost(int p, std::int64_t now) {
  ports_[p].call = -1;
  ports_[p].peer = -1;
  ModemActions out;
  ports_[p].modem->call_ended(out);
  apply(p, out, now, now);
}

void Simulator::cut_line(Line& line, std::int64_t now) {
  if (line.cut) return;
  log_.event(now, ports_[line.a].name, "carrier lost");
  log_.event(now, ports_[line.b].name, "carrier lost");
  drop_line(line);
  if (line.is_call) {
    // Both modems lose the call and say so.
    for (int p : {line.a, line.b}) call_lost(p, now);
  }
}

void Simulator::tick_modems(std::int64_t now) {
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    if (!ports_[i].modem) continue;
    ModemActions out;
    ports_[i].modem->tick(now, out);
    apply(static_cast<int>(i), out, now, now);
  }
}

void Simulator::deliver_due(Line& line, std::int64_t now) {
  for (Direction* d : {line.ab.get(), line.ba.get()}) {
    if (d == nullptr) continue;
    std::vector<std::uint8_t> arrived;
    while (!d->flying.empty() && d->flying.front().arrive <= now) {
      arrived.push_back(d->flying.front().byte);
      d->flying.pop_front();
    }
    if (!arrived.empty()) deliver(d->to, arrived, now);
  }
}

void Simulator::deliver(int port, std::span<const std::uint8_t> bytes, std::int64_t now) {
  Port& p = ports_[port];
  // A modem passes line data to its port only while it is on line; after "+++" it drops it.
  if (p.modem && p.modem->state() != ModemState::online) return;
  to_port(port, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, now);
}

void Simulator::to_port(int port, std::string_view bytes, std::int64_t now) {
  Port& p = ports_[port];
  log_.received(now, p.name, bytes_of(bytes));
  if (p.outbox_head == p.outbox.size()) {
    // Nothing waits before these bytes: hand the pty what it takes now.
    ssize_t n = ::write(p.pty->master(), bytes.data(), bytes.size());
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  p.outbox.insert(p.outbox.end(), bytes.begin(), bytes.end());
}

void Simulator::write_outboxes() {
  for (auto& p : ports_) {
    std::size_t left = p.outbox.size() - p.outbox_head;
    if (left == 0) continue;
    ssize_t n = ::write(p.pty->master(), p.outbox.data() + p.outbox_head, left);
    if (n > 0) p.outbox_head += static_cast<std::size_t>(n);
    if (p.outbox_head == p.outbox.size()) {
      p.outbox.clear();
      p.outbox_head = 0;
    } else if (p.outbox_head > unthrottled_backlog) {
      p.outbox.erase(p.outbox.begin(), p.outbox.begin() + static_cast<std::ptrdiff_t>(p.outbox_head));
      p.outbox_head = 0;
    }
  }
}

// A port whose buffer is full holds its writer in the pty too, so that a program that writes
// without looking at the line status waits there as at a real port, instead of filling the
// pty's own far larger buffer.
void Simulator::hold_writers() {
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    Port& p = ports_[i];
    bool hold = room(static_cast<int>(i)) == 0;
    if (!hold && config_.baud > 0) {
      // What the program wrote that the simulator has not read yet counts too.
      int pending = 0;
      if (::ioctl(p.pty->master(), FIONREAD, &pending) == 0 && pending > 0)
        hold = p.waiting_bytes + static_cast<std::size_t>(pending) >= backlog_limit();
    }
    if (hold != p.writer_held) {
      p.pty->hold_output(hold);
      p.writer_held = hold;
    }
  }
}

void Simulator::update_status(std::int64_t now) {
  for (auto& p : ports_) {
    bool c = port_carrier(p);
    if (c != p.carrier_shown) {
      p.status->set_carrier(c);
      p.carrier_shown = c;
      log_.event(now, p.name, c ? "carrier on" : "carrier off");
    }
    std::uint64_t shown = p.status->read().taken;
    if (p.taken > shown) p.status->add_taken(p.taken - shown);
  }
}

std::int64_t Simulator::next_due() const {
  std::int64_t due = never;
  for (const auto& p : ports_) {
    if (p.modem) due = std::min(due, p.modem->next_due());
    if (!p.waiting.empty()) due = std::min(due, p.pacer.start_time(p.waiting.front().ready));
  }
  for (const auto& line : lines_) {
    if (line.cut) continue;
    for (const Direction* d : {line.ab.get(), line.ba.get()})
      if (d && !d->flying.empty()) due = std::min(due, d->flying.front().arrive);
  }
  return due;
}

void Simulator::step(int max_wait_ms) {
  std::int64_t now = clock_.now_ns();
  read_ports(now);
  for (std::size_t i = 0; i < ports_.size(); ++i) pace_port(static_cast<int>(i), now);
  tick_modems(now);
  for (auto& line : lines_)
    if (!line.cut && line.ab) deliver_due(line, now);
  for (std::size_t li : cut_pending_) cut_line(lines_[li], now);
  cut_pending_.clear();
  write_outboxes();
  update_status(now);
  hold_writers();
  if (max_wait_ms <= 0) return;

  std::int64_t wait_ns = static_cast<std::int64_t>(max_wait_ms) * ns_per_ms;
  std::int64_t due = next_due();
  if (due != never) wait_ns = std::clamp<std::int64_t>(due - now, min_wait_ns, wait_ns);
  std::vector<pollfd> fds;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    const Port& p = ports_[i];
    short ev = room(static_cast<int>(i)) == 0 ? 0 : POLLIN;
    if (p.outbox.size() > p.outbox_head) ev |= POLLOUT;
    fds.push_back({p.pty->master(), ev, 0});
  }
  timespec ts{static_cast<time_t>(wait_ns / ns_per_s), static_cast<long>(wait_ns % ns_per_s)};
  ::ppoll(fds.data(), fds.size(), &ts, nullptr);
}

}  // namespace qv::linesim
