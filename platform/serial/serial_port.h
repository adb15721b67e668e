// The serial kit: ports opened by number (index 0 = COM1) on a device path, with the line
// settings of a store, XON/XOFF, carrier detect and timed reads, as the polling program and
// its ZMODEM transfers use them.
//
// Device path of port n (index n-1): the environment variable QV_COMn, else /dev/ttyS<n-1>.
// A path may be a real serial device or a pseudo-terminal. A device that has no modem lines
// (a pty) takes carrier detect from the line simulator's status block beside it (see
// line_status.h), and counts carrier as present when there is none.
//
// Buffers. The kit takes received bytes from the device in blocks, ahead of the reader, up
// to 64 KiB; what it has not taken stays with the operating system, which holds it back from
// the sender (a pty) or sends XOFF (a real device), so a busy program loses nothing. A byte
// that already waits in the kit is read without a system call or a look at the clock.
// Bytes written wait in the kit's 1050-byte transmit buffer; the kit counts in it what the
// operating system or the simulated line still holds beyond the wire, so on a real device
// and on a paced line no more than 1050 bytes are ever on their way. A pty that no simulated
// line paces holds nothing beyond the wire: there the device takes whole buffers at once.
// Writes are pushed to the device in blocks: when a block builds up, when a whole buffer is
// written, and whenever the program looks at the line (any read while bytes wait to go out,
// any count or carrier test), so a per-byte writer costs no system call per byte.
//
// The program is single-threaded and reaches the buffers only through these operations;
// none of them blocks except ReadCharTimed, WaitWritable, ModemReset, ModemDial and Close,
// which wait on the device and the port's tick clock. A caller that queues single bytes and
// then waits on something else should first ask TxUsed(), which hands them on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/tick_clock.h"
#include "platform/serial/kit_codes.h"

namespace qv::serial {

inline constexpr int max_ports = 4;                 // COM1 .. COM4
inline constexpr std::size_t buffer_size = 1050;    // receive and transmit buffer of a port
inline constexpr int carrier_option = 8;            // SetPortOption: drop bytes while carrier is low
inline constexpr int carrier_high = 0x80;           // CarrierDetect's value while carrier is present

// The line settings of an open port.
struct LineSettings {
  std::int32_t baud = 2400;
  char parity = 'N';  // 'N', 'O' or 'E'
  int data_bits = 8;  // 5 .. 8
  int stop_bits = 1;  // 1 or 2

  // Bits on the wire for one character: start, data, parity, stop.
  int bits_per_char() const { return 1 + data_bits + (parity == 'N' ? 0 : 1) + stop_bits; }
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The device path of port `index` (0 = COM1): QV_COM<index+1>, else /dev/ttyS<index>.
std::string device_path(int index);

// 0 when the settings are ones the kit can run, else kit_bad_baud (300 .. 115200 in the
// standard steps), kit_bad_parity, kit_bad_data_bits or kit_bad_stop_bits.
int check_settings(const LineSettings& s);

class SerialPort {
 public:
  ~SerialPort();  // closes the port if it is open
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Port number, 0 = COM1.
  int port_number() const;
  bool is_open() const;
  const LineSettings& settings() const;

  // The kit code of the last operation (0 after one that succeeded). The transfer engine
  // puts a saved value back after a transient "buffer full".
  std::int16_t last_status() const;
  void set_last_status(std::int16_t s);
  // The system's error number behind a failed open (ENOTTY for a device that is not a
  // terminal, EBUSY for one another program holds); 0 when the open did not fail that way.
  int system_error() const;
  // Bytes queued by the last WriteBuffer.
  std::int32_t last_count() const;
  void set_last_count(std::int32_t n);

  // The next received byte 0..255, or kit_no_byte; never waits.
  int ReadChar();
  // The same without taking the byte.
  int PeekChar();
  // Every byte that waits in the receive buffer, in order, without taking any (a look at the
  // device first when none wait, as ReadChar does); valid until the next operation on the
  // port. RxSkip takes the first n of them, the same as n ReadChar calls.
  const_byte_span RxWaiting();
  void RxSkip(std::size_t n);
  // Queues one byte: 0, kit_tx_full or kit_xoff_held.
  int WriteChar(std::uint8_t b);
  // Queues as much of `bytes` as fits and sets last_count to it: 0 when all of it was
  // queued, else kit_tx_full or kit_xoff_held.
  int WriteBuffer(const_byte_span bytes);
  // Waits until `wanted` bytes (at most the buffer's size) could be queued, at most `ms`
  // milliseconds on the port's clock, taking received bytes meanwhile: 0 when they can,
  // kit_xoff_held while the peer's XOFF holds transmission, else kit_tx_full. 0 ms looks once.
  int WaitWritable(std::int32_t wanted, std::int32_t ms);
  // Sends what is queued (waiting at most as long as the line needs for it) and closes.
  int Close();
  // Software flow control: an XOFF from the peer holds transmission until its XON, and the
  // two bytes are not passed on. On a real device the kit's side is kept from overflowing
  // by the operating system sending XOFF.
  int SetXonXoff(int on);
  // Bytes waiting in the receive buffer.
  std::int32_t RxUsed();
  // 1 when no byte waits, 0 when some do, negative on error.
  int RxEmpty();
  // The next byte, waiting at most `ms` milliseconds: checks once per clock tick, taking
  // 55 ms off per tick; 0 does not wait. kit_no_byte when nothing came.
  int ReadCharTimed(std::int32_t ms);
  // Discards every byte that waits.
  int DrainInput();
  // carrier_high while carrier detect is high, 0 while it is low, negative when the modem
  // lines cannot be read.
  int CarrierDetect();
  // Option carrier_option with 1 or 0: while on, received bytes are dropped while carrier
  // detect is low. Any other option is kit_invalid_params.
  int SetPortOption(int option, int value);
  // Sends "ATZ" and CR and returns when they have left; reads no reply.
  int ModemReset();
  // Sends "ATDT", the number and CR and returns when they have left; reads no reply.
  int ModemDial(std::string_view number);
  // The device has hung up (the far end of a pty closed, or the terminal reported a
  // hang-up): nothing will pass again, and carrier detect reads low from then on.
  bool HungUp() const;
  // Bytes written that have not yet left for the line: those in the kit's buffer and those
  // the device or the simulated line still holds. Pushes queued bytes on first.
  std::int32_t TxUsed();

  // The kit's own state; only the kit makes one, so only the kit makes ports.
  struct Impl;
  explicit SerialPort(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// Opens port `index` (0 = COM1) on its device path with the given line settings and a
// receive and a transmit buffer of 1050 bytes. Always returns a port object: when the open
// fails, its last status tells why and it can still be closed. The port's waits run on
// `clock`.
std::unique_ptr<SerialPort> OpenStandardPort(int index, std::int32_t baud, char parity,
                                             int data_bits, int stop_bits,
                                             TickClock& clock = system_tick_clock());

// The same on an explicit device path (tools and tests).
std::unique_ptr<SerialPort> OpenDevicePort(const std::string& path, int index,
                                           const LineSettings& settings,
                                           TickClock& clock = system_tick_clock());

}  // namespace qv::serial
