#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/serial/line_status.h"
#include "platform/serial/tty_line.h"
#include "platform/serial/unique_fd.h"

namespace qv::serial {
namespace {

constexpr std::uint8_t xon = 0x11;
constexpr std::uint8_t xoff = 0x13;
constexpr int ms_per_tick = 55;
// A per-byte writer's bytes go to the device once this many have built up.
constexpr std::size_t flush_block = 512;
// The kit takes received bytes from the device ahead of the reader, in blocks as large as
// the device gives, so a reader costs no system call per byte; what does not fit stays with
// the operating system, which holds the sender back.
constexpr std::size_t read_ahead = 64 * 1024;
// How long one wait step blocks on the device before it hands the turn to the clock.
constexpr int wait_step_ms = 1;

// Received bytes in arrival order: filled at the back a block at a time, read from the front.
class ReceiveBuffer {
 public:
  ReceiveBuffer() : bytes_(read_ahead) {}
  std::size_t size() const { return tail_ - head_; }
  bool empty() const { return head_ == tail_; }
  bool full() const { return size() == bytes_.size(); }
  std::uint8_t front() const { return bytes_[head_]; }
  std::uint8_t take() { return bytes_[head_++]; }
  const_byte_span waiting() const { return {bytes_.data() + head_, size()}; }
  void skip(std::size_t n) { head_ += std::min(n, size()); }
  void clear() { head_ = tail_ = 0; }
  // The free space at the back; what waits moves to the front first when that frees some.
  byte_span space() {
    if (head_ == tail_) {
      head_ = tail_ = 0;
    } else if (head_ > 0 && tail_ == bytes_.size()) {
      std::memmove(bytes_.data(), bytes_.data() + head_, tail_ - head_);
      tail_ -= head_;
      head_ = 0;
    }
    return {bytes_.data() + tail_, bytes_.size() - tail_};
  }
  // n bytes were put at the front of space().
  void added(std::size_t n) { tail_ += n; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

// Bytes to send, in order, taken from the front.
class SendQueue {
 public:
  std::size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  const std::uint8_t* data() const { return bytes_.data() + head_; }
  void push(std::uint8_t b) { bytes_.push_back(b); }
  void append(const_byte_span b, std::uint8_t mask) {
    std::size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    if (mask != 0xFF)
      for (std::size_t i = at; i < bytes_.size(); ++i) bytes_[i] &= mask;
  }
  void pop(std::size_t n) {
    head_ += n;
    if (head_ == bytes_.size()) {
      bytes_.clear();
      head_ = 0;
    } else if (head_ > 4096) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }
  void clear() { pop(size()); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0;
};

int open_error(int err) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
      return kit_no_uart;
    case EBUSY:
      return kit_already_open;
    default:
      return kit_error;
  }
}

}  // namespace

struct SerialPort::Impl {
  Impl(int index, const LineSettings& s, TickClock& clock)
      : index(index), settings(s), clock(clock) {}

  int index;
  LineSettings settings;
  TickClock& clock;

  UniqueFd fd;
  bool open = false;
  bool exclusive = false;     // TIOCEXCL set by us
  bool modem_lines = false;   // the device reports carrier itself
  std::unique_ptr<LineStatusReader> lines;
  std::uint64_t taken_at_open = 0;
  std::uint64_t written = 0;  // bytes handed to the device since the open
  termios saved{};
  bool have_saved = false;

  std::int16_t last_status = 0;
  std::int32_t last_count = 0;
  int system_error = 0;       // errno of the open that failed

  bool hung_up = false;       // the device reported a hang-up: nothing will pass again
  bool xonxoff = false;
  bool held = false;          // the peer's XOFF is in force
  bool carrier_guard = false; // drop received bytes while carrier is low
  std::uint8_t mask = 0xFF;   // the data bits of a character

  ReceiveBuffer rx;
  SendQueue tx;
  // The device was read since the kit last wrote to it: a write that follows at once needs
  // no other look for an XOFF.
  bool looked = false;
  std::int64_t beyond = 0;    // bytes past the kit, not yet on the wire, at the last look

  int result(int rc) {
    last_status = static_cast<std::int16_t>(rc < 0 ? rc : 0);
    return rc;
  }

  // 1 while carrier detect is high, 0 while it is low, -1 when the modem lines cannot be read.
  int carrier_state() {
    if (modem_lines) {
      int st = 0;
      if (::ioctl(fd.get(), TIOCMGET, &st) != 0) return -1;
      return (st & TIOCM_CD) != 0 ? 1 : 0;
    }
    return !lines || lines->read().carrier ? 1 : 0;
  }
  // Lines that cannot be read do not drop bytes.
  bool carrier_now() { return carrier_state() != 0; }

  // A line that holds nothing beyond the wire: a pty that no simulated line paces. What the
  // device takes from the kit there has arrived.
  bool instant_wire() const { return !modem_lines && (!lines || !lines->read().paced); }

  // Bytes the device or the simulated line holds that have not yet gone onto the wire.
  std::int64_t outside() {
    if (modem_lines) {
      int n = 0;
      return ::ioctl(fd.get(), TIOCOUTQ, &n) == 0 ? n : 0;
    }
    if (lines) {
      LineStatus st = lines->read();
      if (!st.paced) return 0;
      auto gone = static_cast<std::int64_t>(st.taken - taken_at_open);
      return std::max<std::int64_t>(0, static_cast<std::int64_t>(written) - gone);
    }
    return 0;
  }

  // Applies the character size, the flow control and the carrier option to bytes just read,
  // in place; the count of bytes kept.
  std::size_t admit(byte_span bytes) {
    const bool keep = !carrier_guard || carrier_now();
    if (keep && mask == 0xFF) {
      // Eight-bit data, as the transfers run: the block stays as it is up to its first
      // flow-control byte, which is rare (a transfer escapes them).
      if (!xonxoff) return bytes.size();
      std::size_t first = std::min(find_byte(bytes, xon), find_byte(bytes, xoff));
      if (first == bytes.size()) return bytes.size();
      return first + filter(bytes.subspan(first), true);
    }
    return filter(bytes, keep);
  }

  static std::size_t find_byte(const_byte_span bytes, std::uint8_t b) {
    const void* at = std::memchr(bytes.data(), b, bytes.size());
    return at == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes.data());
  }

  // Byte by byte, in place: the character size, XON and XOFF taken out (and obeyed), and
  // nothing kept when `keep` is false.
  std::size_t filter(byte_span bytes, bool keep) {
    std::size_t kept = 0;
    for (std::uint8_t& b : bytes) {
      std::uint8_t c = b & mask;
      if (xonxoff && (c == xon || c == xoff)) {
        held = c == xoff;
        continue;
      }
      if (keep) bytes[kept++] = c;
    }
    return kept;
  }

  // One read of what the device holds, as much as the receive buffer has room for.
  void intake() {
    byte_span space = rx.space();
    if (space.empty()) return;
    ssize_t n = ::read(fd.get(), space.data(), space.size());
    looked = true;
    // EIO is a hang-up (a pty's far end closed, say). A read of nothing is not: with no
    // wait set, a terminal gives 0 when no byte waits.
    if (n < 0 && errno == EIO) hung_up = true;
    if (n <= 0) return;
    rx.added(admit(space.first(static_cast<std::size_t>(n))));
  }

  // One write to the device; the count it took.
  std::size_t to_device(const std::uint8_t* data, std::size_t n) {
    ssize_t w = ::write(fd.get(), data, n);
    if (w < 0 && errno == EIO) hung_up = true;
    if (w <= 0) return 0;
    written += static_cast<std::uint64_t>(w);
    looked = false;
    return static_cast<std::size_t>(w);
  }

  // Hands queued bytes to the device and takes a fresh look at what lies beyond it.
  void flush_out() {
    if (!held && !tx.empty())
      if (std::size_t n = to_device(tx.data(), tx.size()); n > 0) tx.pop(n);
    beyond = outside();
  }

  // Gives the device back as it was found: its settings, and no exclusive hold.
  void release() {
    if (have_saved) ::tcsetattr(fd.get(), TCSANOW, &saved);
    if (exclusive) ::ioctl(fd.get(), TIOCNXCL);
    fd.reset();
    lines.reset();
    open = false;
  }

  // What every operation that looks at the line does first, as an interrupt handler would
  // have done meanwhile.
  void service() {
    intake();
    if (!tx.empty()) flush_out();
  }

  std::int64_t room() const {
    return static_cast<std::int64_t>(buffer_size) - static_cast<std::int64_t>(tx.size()) - beyond;
  }

  // Blocks a moment for the device, then lets the clock move on if nothing happened.
  void wait_step() {
    short events = static_cast<short>((rx.full() ? 0 : POLLIN) | (!tx.empty() && !held ? POLLOUT : 0));
    pollfd p{fd.get(), events, 0};
    int rc = ::poll(&p, 1, wait_step_ms);
    looked = false;
    if (rc > 0 && (p.revents & POLLHUP) != 0) hung_up = true;
    // A hung-up device is always "ready", and nothing comes of it.
    bool progressed = !hung_up && rc > 0 && (p.revents & (POLLIN | POLLOUT)) != 0;
    if (rc > 0 && !progressed) ::poll(nullptr, 0, wait_step_ms);  // hung-up device: no spin
    if (!progressed) clock.idle();
  }

  // Counts a wait allowance down by 55 ms per clock tick; false once it is used up.
  struct Allowance {
    std::int64_t ms;
    std::uint32_t last;
  };
  bool allowance_left(Allowance& a) {
    std::uint32_t now = clock.ticks();
    std::uint32_t d = ticks_between(a.last, now);
    a.last = now;
    a.ms -= static_cast<std::int64_t>(d) * ms_per_tick;
    return a.ms > 0;
  }

  // The time the line needs for n characters, plus slack, in milliseconds.
  std::int64_t line_time_ms(std::int64_t n, std::int64_t slack_ms) const {
    return slack_ms + n * settings.bits_per_char() * 1000 / settings.baud;
  }

  int write_char(std::uint8_t b) {
    if (held) intake();
    if (held) return kit_xoff_held;
    if (room() <= 0) {
      intake();
      flush_out();
      if (held) return kit_xoff_held;
      if (room() <= 0) return kit_tx_full;
    }
    tx.push(b & mask);
    if (tx.size() >= flush_block) flush_out();
    return kit_ok;
  }

  // Writes the text and waits until it has left, within the time the line needs for it.
  int send_and_wait(std::string_view text) {
    Allowance a{line_time_ms(static_cast<std::int64_t>(text.size() + tx.size()) + beyond, 2000),
                clock.ticks()};
    for (char c : text) {
      for (;;) {
        int rc = write_char(static_cast<std::uint8_t>(c));
        if (rc == kit_ok) break;
        wait_step();
        if (!allowance_left(a)) return kit_timeout;
      }
    }
    return drain_out(a);
  }

  int drain_out(Allowance& a) {
    for (;;) {
      service();
      flush_out();
      if (tx.empty() && beyond == 0) return kit_ok;
      wait_step();
      if (!allowance_left(a)) return kit_timeout;
    }
  }
};

std::string device_path(int index) {
  std::string var = "QV_COM" + std::to_string(index + 1);
  if (const char* v = std::getenv(var.c_str()); v != nullptr && *v != '\0') return v;
  return "/dev/ttyS" + std::to_string(index);
}

SerialPort::SerialPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SerialPort::~SerialPort() {
  if (impl_->open) Close();
}

int SerialPort::port_number() const { return impl_->index; }
bool SerialPort::is_open() const { return impl_->open; }
const LineSettings& SerialPort::settings() const { return impl_->settings; }
std::int16_t SerialPort::last_status() const { return impl_->last_status; }
void SerialPort::set_last_status(std::int16_t s) { impl_->last_status = s; }
std::int32_t SerialPort::last_count() const { return impl_->last_count; }
void SerialPort::set_last_count(std::int32_t n) { impl_->last_count = n; }

int SerialPort::ReadChar() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  // A byte that already waits costs no look at the device, unless bytes wait to go out.
  if (p.rx.empty() || !p.tx.empty()) p.service();
  if (p.rx.empty()) return p.result(kit_no_byte);
  p.last_status = kit_ok;
  return p.rx.take();
}

const_byte_span SerialPort::RxWaiting() {
  Impl& p = *impl_;
  if (!p.open) return {};
  if (p.rx.empty() || !p.tx.empty()) p.service();
  return p.rx.waiting();
}

void SerialPort::RxSkip(std::size_t n) {
  Impl& p = *impl_;
  if (!p.open) return;
  p.rx.skip(n);
  p.last_status = kit_ok;
}

int SerialPort::PeekChar() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  p.service();
  if (p.rx.empty()) return p.result(kit_no_byte);
  p.result(kit_ok);
  return p.rx.front();
}

int SerialPort::WriteChar(std::uint8_t b) {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  return p.result(p.write_char(b));
}

int SerialPort::WriteBuffer(const_byte_span bytes) {
  Impl& p = *impl_;
  p.last_count = 0;
  if (!p.open) return p.result(kit_not_open);
  if (!p.looked) p.intake();
  p.flush_out();
  if (p.held) return p.result(kit_xoff_held);
  std::size_t done = 0;
  if (p.tx.empty() && p.mask == 0xFF && !bytes.empty()) {
    // Nothing waits in the kit: the device takes straight from the caller as much as may be
    // on its way (on a line that holds nothing beyond the wire, as much as it takes).
    std::size_t allowed =
        p.instant_wire() ? bytes.size()
                         : static_cast<std::size_t>(std::clamp<std::int64_t>(p.room(), 0, static_cast<std::int64_t>(bytes.size())));
    if (allowed > 0) {
      done = p.to_device(bytes.data(), allowed);
      if (done > 0) p.beyond = p.outside();
    }
  }
  const_byte_span rest = bytes.subspan(done);
  std::size_t n = static_cast<std::size_t>(std::clamp<std::int64_t>(p.room(), 0, static_cast<std::int64_t>(rest.size())));
  if (n > 0) {
    p.tx.append(rest.first(n), p.mask);
    p.flush_out();
  }
  p.last_count = static_cast<std::int32_t>(done + n);
  return p.result(done + n == bytes.size() ? kit_ok : kit_tx_full);
}

int SerialPort::WaitWritable(std::int32_t wanted, std::int32_t ms) {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  const std::int64_t want = std::clamp<std::int64_t>(wanted, 1, static_cast<std::int64_t>(buffer_size));
  Impl::Allowance a{ms, 0};
  bool waiting = false;
  for (;;) {
    p.intake();
    p.flush_out();
    if (!p.held && p.room() >= want) return p.result(kit_ok);
    if (p.hung_up || (waiting && !p.allowance_left(a))) break;
    if (a.ms <= 0) break;
    if (!waiting) {
      a.last = p.clock.ticks();
      waiting = true;
    }
    p.wait_step();
  }
  return p.result(p.held ? kit_xoff_held : kit_tx_full);
}

int SerialPort::Close() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  Impl::Allowance a{p.line_time_ms(static_cast<std::int64_t>(p.tx.size()), 1000), p.clock.ticks()};
  while (!p.tx.empty() && !p.hung_up) {
    p.intake();
    p.flush_out();
    if (p.tx.empty()) break;
    p.wait_step();
    if (!p.allowance_left(a)) break;
  }
  p.release();
  p.rx.clear();
  p.tx.clear();
  return p.result(kit_ok);
}

int SerialPort::SetXonXoff(int on) {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  p.xonxoff = on != 0;
  if (!p.xonxoff) p.held = false;
  set_ixoff(p.fd.get(), p.xonxoff);
  return p.result(kit_ok);
}

std::int32_t SerialPort::RxUsed() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  p.service();
  p.result(kit_ok);
  return static_cast<std::int32_t>(p.rx.size());
}

int SerialPort::RxEmpty() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  p.service();
  p.result(kit_ok);
  return p.rx.empty() ? 1 : 0;
}

int SerialPort::ReadCharTimed(std::int32_t ms) {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  // The clock is read only when the byte is not there yet.
  int b = ReadChar();
  if (b != kit_no_byte || ms <= 0) return b;
  Impl::Allowance a{ms, p.clock.ticks()};
  for (;;) {
    p.wait_step();
    p.allowance_left(a);
    b = ReadChar();
    if (b != kit_no_byte) return b;
    if (a.ms <= 0 || p.hung_up) return p.result(kit_no_byte);
  }
}

int SerialPort::DrainInput() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  p.service();
  p.rx.clear();
  ::tcflush(p.fd.get(), TCIFLUSH);
  return p.result(kit_ok);
}

int SerialPort::CarrierDetect() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  p.service();
  int c = p.hung_up ? 0 : p.carrier_state();
  if (c < 0) return p.result(kit_error);
  p.result(kit_ok);
  return c != 0 ? carrier_high : 0;
}

int SerialPort::SetPortOption(int option, int value) {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  if (option != carrier_option || (value != 0 && value != 1)) return p.result(kit_invalid_params);
  p.carrier_guard = value == 1;
  return p.result(kit_ok);
}

int SerialPort::ModemReset() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  return p.result(p.send_and_wait("ATZ\r"));
}

int SerialPort::ModemDial(std::string_view number) {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  std::string text = "ATDT";
  text.append(number);
  text.push_back('\r');
  return p.result(p.send_and_wait(text));
}

bool SerialPort::HungUp() const { return impl_->hung_up; }
int SerialPort::system_error() const { return impl_->system_error; }

std::int32_t SerialPort::TxUsed() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  p.service();
  p.flush_out();
  p.result(kit_ok);
  return static_cast<std::int32_t>(static_cast<std::int64_t>(p.tx.size()) + p.beyond);
}

std::unique_ptr<SerialPort> OpenDevicePort(const std::string& path, int index,
                                           const LineSettings& settings, TickClock& clock) {
  auto impl = std::make_unique<SerialPort::Impl>(index, settings, clock);
  SerialPort::Impl& p = *impl;
  auto port = std::make_unique<SerialPort>(std::move(impl));
  if (index < 0 || index >= max_ports) {
    p.result(kit_invalid_port);
    return port;
  }
  if (int rc = check_settings(settings); rc != kit_ok) {
    p.result(rc);
    return port;
  }
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    p.system_error = errno;
    p.result(open_error(errno));
    return port;
  }
  if (!::isatty(fd.get())) {
    p.system_error = ENOTTY;
    p.result(kit_no_uart);
    return port;
  }
  // The lock keeps out every other opener that locks, root included; TIOCEXCL also keeps out
  // programs that do not, on a real device.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    p.system_error = errno == EWOULDBLOCK ? EBUSY : errno;
    p.result(errno == EWOULDBLOCK ? kit_already_open : kit_error);
    return port;
  }
  p.fd = std::move(fd);
  int lines_state = 0;
  p.modem_lines = ::ioctl(p.fd.get(), TIOCMGET, &lines_state) == 0;
  if (p.modem_lines) {
    if (::ioctl(p.fd.get(), TIOCEXCL) == 0) p.exclusive = true;
  } else {
    // A pty is shared with the simulator, which keeps it open; an exclusive flag there would
    // outlive a crashed program and lock the port for good.
    p.lines = LineStatusReader::open(line_status_path(path));
    if (p.lines) p.taken_at_open = p.lines->read().taken;
  }
  p.have_saved = ::tcgetattr(p.fd.get(), &p.saved) == 0;
  if (int rc = apply_line(p.fd.get(), settings); rc != kit_ok) {
    p.release();
    p.result(rc);
    return port;
  }
  // A freshly opened port starts with nothing received, as a reset UART does.
  ::tcflush(p.fd.get(), TCIFLUSH);
  p.mask = static_cast<std::uint8_t>((1u << settings.data_bits) - 1u);
  p.open = true;
  p.result(kit_ok);
  return port;
}

std::unique_ptr<SerialPort> OpenStandardPort(int index, std::int32_t baud, char parity,
                                             int data_bits, int stop_bits, TickClock& clock) {
  LineSettings s{baud, parity, data_bits, stop_bits};
  return OpenDevicePort(index >= 0 && index < max_ports ? device_path(index) : std::string(),
                        index, s, clock);
}

}  // namespace qv::serial
