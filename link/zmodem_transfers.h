// The program's two transfers, used by the file offer exchange: one file sent, or one file
// received under receive_name, on an open port, with the engine's default progress and
// status routines and Escape as the abort key. Each returns a status_code.
#pragma once

#include <string_view>

#include "link/transfer_file.h"
#include "platform/serial/serial_port.h"
#include "records/status_codes.h"

namespace qv {

records::status_code zmodem_send(serial::SerialPort& port, std::string_view path);
// `accept`, when given, is called with the whole received file before it replaces the file
// under receive_name; a refusal leaves that file as it was and fails the receive.
records::status_code zmodem_receive(serial::SerialPort& port, const ReceiveCheck& accept = {});

}  // namespace qv
