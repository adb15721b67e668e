/*
 * Turns a port's line settings into termios flags and puts them on an open descriptor. apply_line
 * passes the settings through check_settings before it touches the device, then edits the device's
 * current attributes, writes them and reads them back; set_ixoff and make_raw do a smaller read,
 * change and write. Nothing is remembered here between calls: the device holds the settings.
 */
#include "platform/serial/tty_line.h"

#include <cstring>

namespace qv::serial {

speed_t speed_for(std::int32_t baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // B0 is termios' hang-up speed, not a data rate, so it can mark an unsupported one.
    default: return B0;
  }
}

int check_settings(const LineSettings& s) {
  if (speed_for(s.baud) == B0) return kit_bad_baud;
  if (s.parity != 'N' && s.parity != 'O' && s.parity != 'E') return kit_bad_parity;
  if (s.data_bits < 5 || s.data_bits > 8) return kit_bad_data_bits;
  if (s.stop_bits != 1 && s.stop_bits != 2) return kit_bad_stop_bits;
  return kit_ok;
}

int apply_line(int fd, const LineSettings& s) {
  int rc = check_settings(s);
  if (rc != kit_ok) return rc;
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return kit_no_uart;
  ::cfmakeraw(&t);
  // This clears IXOFF as well, so set_ixoff(fd, true) has to come after apply_line, not before.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXANY | IXOFF | INPCK | ISTRIP);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // check_settings has limited data_bits to 5 .. 8, which keeps the index within 0 .. 3.
  t.c_cflag |= sizes[s.data_bits - 5] | CLOCAL | CREAD;
  if (s.parity != 'N') t.c_cflag |= PARENB;
  if (s.parity == 'O') t.c_cflag |= PARODD;
  if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
  // With both at zero a read returns at once, even with no bytes.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  speed_t sp = speed_for(s.baud);
  if (::cfsetispeed(&t, sp) != 0 || ::cfsetospeed(&t, sp) != 0) return kit_bad_baud;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return kit_invalid_params;
  // tcsetattr succeeds when any part of the change took; check that the speed did.
  termios back{};
  if (::tcgetattr(fd, &back) != 0) return kit_no_uart;
  if (::cfgetospeed(&back) != sp) return kit_bad_baud;
  return kit_ok;
}

void set_ixoff(int fd, bool on) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  if (on)
    t.c_iflag |= IXOFF;
  else
    t.c_iflag &= ~static_cast<tcflag_t>(IXOFF);
  ::tcsetattr(fd, TCSANOW, &t);
}

int make_raw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return kit_no_uart;
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  return ::tcsetattr(fd, TCSANOW, &t) == 0 ? kit_ok : kit_error;
}

}  // namespace qv::serial
