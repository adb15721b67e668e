// The polling program's door to the serial line: ports opened with a store's line settings,
// byte and text writes, reads with a time-out that the operator can cut short with Escape,
// waits for one of a set of bytes or for a text, line reads, the Hayes modem's dial and
// hang-up, and the carrier guard under which transfers run. Every kit result comes back as
// a status code (-1 operator abort, -2 time-out).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/serial/serial_port.h"
#include "records/status_codes.h"

namespace qv {

using records::status_code;

inline constexpr std::uint8_t ack_byte = 0x06;
inline constexpr std::uint8_t nak_byte = 0x15;
// A byte list for the multi-byte waits: at most this many values, ended by 0 before that.
inline constexpr std::size_t max_wanted_bytes = 20;

// The port index a port name selects: "COM1" to "COM4" (any case, trailing blanks allowed)
// give 0 to 3; any other name gives -1.
int port_index(std::string_view name);

// Opens the named port with the line settings into `slot` (which always receives a port
// object, closeable even when the open failed), switches XON/XOFF on, and returns the
// status of the open. The port runs on the link clock.
status_code port_open(std::unique_ptr<serial::SerialPort>& slot, std::string_view port_name,
                      std::int32_t baud, int data_bits, char parity, int stop_bits);
status_code port_close(serial::SerialPort& port);

status_code port_putc(serial::SerialPort& port, std::uint8_t b);
// Writes the text (up to a NUL, if it holds one) byte by byte, stopping after the first
// write that fails.
void port_puts(serial::SerialPort& port, std::string_view text);
// The next byte 0..255, or a negative status ("Buffer empty" when none waits).
int port_getc(serial::SerialPort& port);
// The same without taking the byte.
int port_peek(serial::SerialPort& port);
// 1 when a received byte waits, else 0.
int port_ready(serial::SerialPort& port);

// The next byte within `seconds`: a byte always wins over a key, and a key over the
// time-out. Escape asks "     Abort (y/n)?"; yes gives -1, no and other keys are dropped
// (the time-out keeps running). -2 at the time-out.
int port_getc_timed(serial::SerialPort& port, std::int32_t seconds);
// Reads until one of the wanted bytes comes, dropping the others; one time-out for the whole
// wait. The wanted byte, or -1, -2 or a failed read.
int wait_any_char(serial::SerialPort& port, std::int32_t seconds,
                  std::span<const std::uint8_t> wanted);
// ACK (6) or NAK (21), or -1, -2 or a failed read. After an ACK, the rest of an ACK/NAK burst
// that already waits is taken away; after a NAK nothing is.
int wait_ack(serial::SerialPort& port, std::int32_t seconds);
// Takes waiting bytes while they are in the list; stops at the first other byte or when
// nothing waits.
void drain_chars(serial::SerialPort& port, std::span<const std::uint8_t> wanted);
// Reads until the last bytes received equal `text` (ASCII case ignored, at most 255
// characters): 0, or -1, -2 or a failed read. Bytes before the text are consumed; the bytes
// after it stay unread.
int wait_string(serial::SerialPort& port, std::int32_t seconds, std::string_view text);
// Reads a line up to `terminator` (not stored) into `buffer`, kept NUL-ended; one time-out for
// the whole line. 0 at the terminator, else -1, -2 or a failed read. Bytes that do not fit
// are read and dropped, so the buffer is never written past its end.
int read_until(serial::SerialPort& port, std::int32_t seconds, std::span<char> buffer,
               std::uint8_t terminator);

// Takes what is left of an ACK or NAK burst: ACK and NAK bytes until none has come for a few
// ticks (longer than the gap between two bytes of a burst at 300 baud). Stops at the first
// other byte, which stays unread.
void drain_burst(serial::SerialPort& port);

// Waits until what was written has left the port for the line, at most 40 seconds (a full
// transmit buffer at 300 baud).
void wait_sent(serial::SerialPort& port);

// Five ACKs, six NAKs; write results are not looked at.
void send_ack_burst(serial::SerialPort& port);
void send_nak_burst(serial::SerialPort& port);

// Resets the modem ("ATZ"), waits 2 seconds, dials ("ATDT" and the number), waits 2 seconds;
// reads no reply. The caller waits for "CONNECT". Returns 0.
int modem_dial(serial::SerialPort& port, std::string_view number);
// Hangs the modem up under a small "Initializing modem..." window: 2 seconds of silence,
// "+++", 2 seconds of silence, "ATH0" and CR, 3 seconds. Each silence is counted from when
// the bytes before it have left, so the modem sees its guard time. Returns 0.
int modem_hangup(serial::SerialPort& port);

// The carrier guard: 1 while transfers drop bytes received without carrier. Values other
// than 0 and 1 are ignored.
void set_carrier_guard(int v);
int carrier_guard();

}  // namespace qv
