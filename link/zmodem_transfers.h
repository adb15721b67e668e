// The program's two transfers, used by the file offer exchange: one file sent, or one file
// received under receive_name, on an open port, with the engine's default progress and
// status routines and Escape as the abort key. Each returns a status_code.
#pragma once

#include <string_view>

#include "platform/serial/serial_port.h"
#include "records/status_codes.h"

namespace qv {

records::status_code zmodem_send(serial::SerialPort& port, std::string_view path);
records::status_code zmodem_receive(serial::SerialPort& port);

}  // namespace qv
