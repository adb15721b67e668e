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
// Without an intake for this long, the next operation looks at the device again even when
// bytes still wait in the kit, so XON/XOFF and counts stay fresh.
constexpr auto intake_interval = std::chrono::milliseconds(1);
// How long one wait step blocks on the device before it hands the turn to the clock.
constexpr int wait_step_ms = 1;

// Bytes in arrival order, taken from the front.
class ByteQueue {
 public:
  std::size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  std::uint8_t front() const { return bytes_[head_]; }
  const std::uint8_t* data() const { return bytes_.data() + head_; }
  void push(std::uint8_t b) { bytes_.push_back(b); }
  void pop(std::size_t n) {
    head_ += n;
    if (head_ == bytes_.size()) {
      bytes_.clear();
      head_ = 0;
    } else if (head_ > 4096 && head_ * 2 > bytes_.size()) {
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
  Impl(int index, std::string path, const LineSettings& s, TickClock& clock)
      : index(index), path(std::move(path)), settings(s), clock(clock) {}

  int index;
  std::string path;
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

  bool xonxoff = false;
  bool held = false;          // the peer's XOFF is in force
  bool carrier_guard = false; // drop received bytes while carrier is low
  std::uint8_t mask = 0xFF;   // the data bits of a character

  ByteQueue rx;
  ByteQueue tx;
  std::int64_t beyond = 0;    // bytes past the kit, not yet on the wire, at the last look
  std::chrono::steady_clock::time_point last_intake{};

  int result(int rc) {
    last_status = static_cast<std::int16_t>(rc < 0 ? rc : 0);
    return rc;
  }

  bool carrier_now() {
    if (modem_lines) {
      int st = 0;
      if (::ioctl(fd.get(), TIOCMGET, &st) != 0) return true;
      return (st & TIOCM_CD) != 0;
    }
    return lines ? lines->read().carrier : true;
  }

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

  // One read of what the device holds, as much as the receive buffer has room for.
  void intake() {
    last_intake = std::chrono::steady_clock::now();
    std::size_t room = buffer_size - std::min(buffer_size, rx.size());
    if (room == 0) return;
    std::uint8_t buf[buffer_size];
    ssize_t n = ::read(fd.get(), buf, room);
    if (n <= 0) return;
    bool keep = !carrier_guard || carrier_now();
    for (ssize_t i = 0; i < n; ++i) {
      std::uint8_t b = buf[i] & mask;
      if (xonxoff && (b == xon || b == xoff)) {
        held = b == xoff;
        continue;
      }
      if (keep) rx.push(b);
    }
  }

  bool intake_due() const {
    return rx.empty() || std::chrono::steady_clock::now() - last_intake >= intake_interval;
  }

  // Hands queued bytes to the device and takes a fresh look at what lies beyond it.
  void flush_out() {
    if (!held && !tx.empty()) {
      ssize_t w = ::write(fd.get(), tx.data(), tx.size());
      if (w > 0) {
        tx.pop(static_cast<std::size_t>(w));
        written += static_cast<std::uint64_t>(w);
      }
    }
    beyond = outside();
  }

  // What every operation that looks at the line does first, as an interrupt handler would
  // have done meanwhile.
  void service() {
    if (intake_due()) intake();
    if (!tx.empty()) flush_out();
  }

  std::int64_t room() const {
    return static_cast<std::int64_t>(buffer_size) - static_cast<std::int64_t>(tx.size()) - beyond;
  }

  // Blocks a moment for the device, then lets the clock move on if nothing happened.
  void wait_step() {
    pollfd p{fd.get(), static_cast<short>(POLLIN | (!tx.empty() && !held ? POLLOUT : 0)), 0};
    int rc = ::poll(&p, 1, wait_step_ms);
    bool progressed = rc > 0 && (p.revents & (POLLIN | POLLOUT)) != 0;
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
  p.service();
  if (p.rx.empty()) return p.result(kit_no_byte);
  int b = p.rx.front();
  p.rx.pop(1);
  p.result(kit_ok);
  return b;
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
  p.intake();
  p.flush_out();
  if (p.held) return p.result(kit_xoff_held);
  std::size_t n = static_cast<std::size_t>(std::clamp<std::int64_t>(p.room(), 0, static_cast<std::int64_t>(bytes.size())));
  for (std::size_t i = 0; i < n; ++i) p.tx.push(bytes[i] & p.mask);
  p.flush_out();
  p.last_count = static_cast<std::int32_t>(n);
  return p.result(n == bytes.size() ? kit_ok : kit_tx_full);
}

int SerialPort::Close() {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  Impl::Allowance a{p.line_time_ms(static_cast<std::int64_t>(p.tx.size()), 1000), p.clock.ticks()};
  while (!p.tx.empty()) {
    p.intake();
    p.flush_out();
    if (p.tx.empty()) break;
    p.wait_step();
    if (!p.allowance_left(a)) break;
  }
  if (p.have_saved) ::tcsetattr(p.fd.get(), TCSANOW, &p.saved);
  if (p.exclusive) ::ioctl(p.fd.get(), TIOCNXCL);
  p.fd.reset();
  p.lines.reset();
  p.open = false;
  p.rx.clear();
  p.tx.clear();
  return p.result(kit_ok);
}

int SerialPort::SetXonXoff(int on) {
  Impl& p = *impl_;
  if (!p.open) return p.result(kit_not_open);
  p.xonxoff = on != 0;
  if (!p.xonxoff) p.held = false;
  termios t{};
  if (::tcgetattr(p.fd.get(), &t) == 0) {
    if (p.xonxoff)
      t.c_iflag |= IXOFF;
    else
      t.c_iflag &= ~static_cast<tcflag_t>(IXOFF);
    ::tcsetattr(p.fd.get(), TCSANOW, &t);
  }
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
  Impl::Allowance a{ms, p.clock.ticks()};
  for (;;) {
    int b = ReadChar();
    if (b >= 0) return b;
    if (b != kit_no_byte) return b;
    if (a.ms <= 0) return p.result(kit_no_byte);
    p.wait_step();
    p.allowance_left(a);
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
  if (p.modem_lines) {
    int st = 0;
    if (::ioctl(p.fd.get(), TIOCMGET, &st) != 0) return p.result(kit_error);
    p.result(kit_ok);
    return (st & TIOCM_CD) != 0 ? carrier_high : 0;
  }
  p.result(kit_ok);
  return p.carrier_now() ? carrier_high : 0;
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
  auto impl = std::make_unique<SerialPort::Impl>(index, path, settings, clock);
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
    p.result(open_error(errno));
    return port;
  }
  if (!::isatty(fd.get())) {
    p.result(kit_no_uart);
    return port;
  }
  // The lock keeps out every other opener that locks, root included; TIOCEXCL also keeps out
  // programs that do not, on a real device.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    p.result(errno == EWOULDBLOCK ? kit_already_open : kit_error);
    return port;
  }
  int lines_state = 0;
  p.modem_lines = ::ioctl(fd.get(), TIOCMGET, &lines_state) == 0;
  if (p.modem_lines) {
    if (::ioctl(fd.get(), TIOCEXCL) == 0) p.exclusive = true;
  } else {
    // A pty is shared with the simulator, which keeps it open; an exclusive flag there would
    // outlive a crashed program and lock the port for good.
    p.lines = LineStatusReader::open(line_status_path(path));
    if (p.lines) p.taken_at_open = p.lines->read().taken;
  }
  p.have_saved = ::tcgetattr(fd.get(), &p.saved) == 0;
  if (int rc = apply_line(fd.get(), settings, false); rc != kit_ok) {
    if (p.have_saved) ::tcsetattr(fd.get(), TCSANOW, &p.saved);
    if (p.exclusive) ::ioctl(fd.get(), TIOCNXCL);
    p.lines.reset();
    p.result(rc);
    return port;
  }
  // A freshly opened port starts with nothing received, as a reset UART does.
  ::tcflush(fd.get(), TCIFLUSH);
  p.mask = static_cast<std::uint8_t>((1u << settings.data_bits) - 1u);
  p.fd = std::move(fd);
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
