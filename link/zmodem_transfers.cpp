/*
 * Wraps the engine's send and receive for an open serial port. Both go through Guarded, which sets
 * the port's carrier option, builds a SerialChannel over the port for the length of the call and
 * turns the engine's code into a status_code.
 */
#include "link/zmodem_transfers.h"

#include "link/scom.h"
#include "link/sec_timer.h"
#include "link/serial_channel.h"
#include "link/transfer_hooks.h"
#include "link/zmodem.h"

namespace qv {

namespace {

// Runs one transfer with the kit's carrier option on while the carrier guard is set.
template <typename Transfer>
records::status_code Guarded(serial::SerialPort& port, Transfer transfer) {
  port.SetPortOption(serial::carrier_option, carrier_guard() == 1 ? 1 : 0);
  SerialChannel line(port, link_clock());
  records::status_code status = records::comm_status(transfer(line));
  // The option goes to 0, not back to the value it had before the transfer.
  port.SetPortOption(serial::carrier_option, 0);
  return status;
}

}  // namespace

records::status_code zmodem_send(serial::SerialPort& port, std::string_view path) {
  records::status_code status = Guarded(port, [path](ByteChannel& line) {
    return ZmodemSend(line, path, default_status, default_progress, kEscape);
  });
  // The cancel bytes go straight to the port, as the SerialChannel is gone by now.
  if (status == records::st_user_abort)
    port_puts(port, std::string_view(reinterpret_cast<const char*>(cancel_sequence.data()), cancel_sequence.size()));
  return status;
}

records::status_code zmodem_receive(serial::SerialPort& port, const ReceiveCheck& accept) {
  return Guarded(port, [&accept](ByteChannel& line) {
    return ZmodemReceive(line, default_status, default_progress, kEscape, {}, nullptr, accept);
  });
}

}  // namespace qv
