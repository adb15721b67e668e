// Line settings on a terminal device (a real serial port or a pty): raw mode, speed,
// character format, and the kernel's own XOFF when the kit's side fills up.
#pragma once

#include <termios.h>

#include "platform/serial/serial_port.h"

namespace qv::serial {

// The termios speed of a baud rate the kit runs (300 .. 115200 in the standard steps), or
// B0 when it runs no such rate.
speed_t speed_for(std::int32_t baud);

// Raw mode with the given settings: no echo or line editing, no output processing, no
// hardware or software flow control, the local-line flag (carrier is read, not obeyed), no
// hang-up on close. Returns 0, or a kit code when the device refuses.
int apply_line(int fd, const LineSettings& s);

// IXOFF on or off: whether the kernel asks the peer to pause when its buffer fills. A device
// that refuses keeps what it had.
void set_ixoff(int fd, bool on);

// Plain raw mode at the device's present speed, for a simulator's own end of a pty.
int make_raw(int fd);

}  // namespace qv::serial
