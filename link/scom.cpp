#include "link/scom.h"

#include <algorithm>
#include <deque>

#include "link/confirm.h"
#include "link/sec_timer.h"
#include "platform/kit/kit_screen.h"
#include "platform/kit/kit_window.h"
#include "screenkit/kit_calls.h"

namespace qv {
namespace {

constexpr int tick_ms = 55;
constexpr int solid_blocks = 3;  // the kit's border style of solid blocks
constexpr const char* module = "scom";
// Longest a hang-up waits for earlier bytes to leave: a full transmit buffer at 300 baud.
constexpr std::int32_t send_limit_seconds = 40;

int carrier_guard_flag = 0;

bool wanted(std::span<const std::uint8_t> list, int b) {
  std::size_t n = std::min(list.size(), max_wanted_bytes);
  for (std::size_t i = 0; i < n && list[i] != 0; ++i)
    if (list[i] == b) return true;
  return false;
}

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int port_index(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() != 4 || fold(name[0]) != 'C' || fold(name[1]) != 'O' || fold(name[2]) != 'M')
    return -1;
  if (name[3] < '1' || name[3] > '4') return -1;
  return name[3] - '1';
}

status_code port_open(std::unique_ptr<serial::SerialPort>& slot, std::string_view port_name,
                      std::int32_t baud, int data_bits, char parity, int stop_bits) {
  slot = serial::OpenStandardPort(port_index(port_name), baud, parity, data_bits, stop_bits,
                                  link_clock());
  int rc = slot->last_status();
  // Linux keeps interrupt priorities itself; there is no controller command to give.
  if (slot->is_open()) slot->SetXonXoff(1);
  return records::comm_status(rc);
}

status_code port_close(serial::SerialPort& port) { return records::comm_status(port.Close()); }

namespace {

status_code queue_byte(serial::SerialPort& port, std::uint8_t b) {
  return records::comm_status(port.WriteChar(b));
}

// The kit sends single bytes in blocks, when the program next looks at the port. What this
// layer writes must go out now, while the caller may be busy elsewhere (an ACK burst before a
// long file check): asking for the transmit count hands the queued bytes on.
void push(serial::SerialPort& port) { port.TxUsed(); }

}  // namespace

status_code port_putc(serial::SerialPort& port, std::uint8_t b) {
  status_code rc = queue_byte(port, b);
  push(port);
  return rc;
}

void port_puts(serial::SerialPort& port, std::string_view text) {
  for (char c : text) {
    if (c == '\0') break;
    if (queue_byte(port, static_cast<std::uint8_t>(c)) != 0) break;
  }
  push(port);
}

int port_getc(serial::SerialPort& port) {
  int b = port.ReadChar();
  return b >= 0 ? b : records::comm_status(b);
}

int port_peek(serial::SerialPort& port) {
  int b = port.PeekChar();
  return b >= 0 ? b : records::comm_status(b);
}

int port_ready(serial::SerialPort& port) { return port.RxEmpty() == 0 ? 1 : 0; }

int port_getc_timed(serial::SerialPort& port, std::int32_t seconds) {
  sec_timer t;
  timer_start(t, seconds);
  for (;;) {
    int b = port.ReadChar();
    if (b >= 0) return b;
    if (b != serial::kit_no_byte) return records::comm_status(b);
    KeyCheck k = check_abort_key();
    if (k == KeyCheck::abort) return records::st_user_abort;
    if (k == KeyCheck::dropped) continue;
    if (timer_expired(t) != 0) return records::st_time_out;
    // Wait for the line until the next tick, then look at the keyboard and the clock again.
    b = port.ReadCharTimed(tick_ms);
    if (b >= 0) return b;
    if (b != serial::kit_no_byte) return records::comm_status(b);
  }
}

int wait_any_char(serial::SerialPort& port, std::int32_t seconds,
                  std::span<const std::uint8_t> list) {
  sec_timer t;
  timer_start(t, seconds);
  for (;;) {
    int b = port_getc_timed(port, timer_remaining(t));
    if (b < 0 || wanted(list, b)) return b;
  }
}

int wait_ack(serial::SerialPort& port, std::int32_t seconds) {
  static constexpr std::uint8_t ack_nak[] = {ack_byte, nak_byte, 0};
  int b = wait_any_char(port, seconds, ack_nak);
  if (b == ack_byte) drain_chars(port, ack_nak);
  return b;
}

void drain_chars(serial::SerialPort& port, std::span<const std::uint8_t> list) {
  for (int b = port_peek(port); b >= 0 && wanted(list, b); b = port_peek(port)) port_getc(port);
}

int wait_string(serial::SerialPort& port, std::int32_t seconds, std::string_view text) {
  text = text.substr(0, std::min<std::size_t>(text.size(), 255));
  if (text.empty()) return 0;
  sec_timer t;
  timer_start(t, seconds);
  std::deque<char> window;
  for (;;) {
    int b = port_getc_timed(port, timer_remaining(t));
    if (b < 0) return b;
    if (window.size() == text.size()) window.pop_front();
    window.push_back(static_cast<char>(b));
    if (window.size() == text.size() &&
        std::equal(window.begin(), window.end(), text.begin(),
                   [](char a, char c) { return fold(a) == fold(c); }))
      return 0;
  }
}

int read_until(serial::SerialPort& port, std::int32_t seconds, std::span<char> buffer,
               std::uint8_t terminator) {
  std::size_t used = 0;
  while (used < buffer.size() && buffer[used] != '\0') ++used;
  if (used == buffer.size() && !buffer.empty()) used = buffer.size() - 1;  // not NUL-ended: make it so
  if (!buffer.empty()) buffer[used] = '\0';
  sec_timer t;
  timer_start(t, seconds);
  for (;;) {
    int b = port_getc_timed(port, timer_remaining(t));
    if (b < 0) return b;
    if (b == terminator) return 0;
    if (used + 1 < buffer.size()) {
      buffer[used++] = static_cast<char>(b);
      buffer[used] = '\0';
    }
  }
}

void drain_burst(serial::SerialPort& port) {
  // A burst is written at once, so its bytes follow each other at the line's character
  // time: 33 ms at 300 baud, well inside two ticks.
  constexpr std::uint32_t quiet_ticks = 3;
  TickClock& clock = link_clock();
  std::uint32_t last = clock.ticks();
  for (;;) {
    int b = port_peek(port);
    if (b == ack_byte || b == nak_byte) {
      port_getc(port);
      last = clock.ticks();
      continue;
    }
    if (b >= 0 || ticks_between(last, clock.ticks()) >= quiet_ticks) return;
    clock.idle();
  }
}

void wait_sent(serial::SerialPort& port) {
  sec_timer t;
  timer_start(t, send_limit_seconds);
  while (port.TxUsed() > 0 && timer_expired(t) == 0) link_clock().idle();
}

void send_ack_burst(serial::SerialPort& port) {
  for (int i = 0; i < 5; ++i) queue_byte(port, ack_byte);
  push(port);
}

void send_nak_burst(serial::SerialPort& port) {
  for (int i = 0; i < 6; ++i) queue_byte(port, nak_byte);
  push(port);
}

int modem_dial(serial::SerialPort& port, std::string_view number) {
  port.ModemReset();
  wait_seconds(2);
  port.ModemDial(number);
  wait_seconds(2);
  return 0;
}

int modem_hangup(serial::SerialPort& port) {
  kit::window* w = screenkit::must_define_window(-1, -1, 3, 30, 0x07,
                                                 kit::border_style(solid_blocks), __LINE__, module);
  kit::win_set_shadow(w, 0, 0x17, 6);
  screenkit::must_show_window(w, __LINE__, module);
  kit::win_put_text_at(w, 0, -1, "Initializing modem...");
  wait_sent(port);
  wait_seconds(2);
  port_puts(port, "+++");
  wait_sent(port);
  wait_seconds(2);
  port_puts(port, "ATH0\r");
  wait_seconds(3);
  kit::win_hide(w);
  kit::win_remove(w);
  return 0;
}

void set_carrier_guard(int v) {
  if (v == 0 || v == 1) carrier_guard_flag = v;
}

int carrier_guard() { return carrier_guard_flag; }

}  // namespace qv
