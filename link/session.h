// Session messages: one end of the framed command exchange between the hub and a store (the
// frame is described in session_frame.h). Both ends run the same code; each keeps its own
// Session, so two ends can run in one process.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "platform/serial/serial_port.h"
#include "records/status_codes.h"

namespace qv {

using records::status_code;

// One end of a session: the port it talks on and the seconds it waits for each message and
// answer (both held by the polling engine), the folder that stands for its drive (every name
// of a file exchange resolves below it; empty: the current folder), and what its last file
// exchange left.
struct Session {
  std::unique_ptr<serial::SerialPort>& port;
  const std::int32_t& session_timeout;
  std::filesystem::path folder;
  std::int32_t transfer_bytes = 0;         // what last_transfer_bytes reports
  std::array<char, 31> receive_stamp{};    // the offered time text, while a file is received
};

// Opens the port into the session's slot (port_open) and switches XON/XOFF off for the
// session: a frame's checksum bytes may be 11h or 13h. The status of the open.
status_code open_session_port(Session& s, std::string_view port_name, std::int32_t baud,
                              int data_bits, char parity, int stop_bits);

// Sends one message: the word and the arguments up to the first empty one. Each copy of the
// frame waits 2 seconds, from when it has left the port, for ACK or NAK; a NAK sends it again
// once the burst is over, while the session time-out lasts. 6 (ACK); 0 for "restart", which is
// written once and not acknowledged; -1 when the operator aborted; -2 when no answer came or
// the re-sends still ended on a NAK; -9 for a text too long for a frame; or a failed read.
int send_command(Session& s, std::string_view word, std::initializer_list<std::string_view> args = {});

// Receives one message into `buffer` (NUL-ended), in up to 5 tries, each step waiting the
// session time-out. A good frame is answered with five ACKs and gives 0; a failed try with six
// NAKs. A text that does not fit the buffer fails its try like a bad checksum. The last
// failure: -1 at once after an abort, -51 for a bad checksum, -2, or a failed read.
int receive_command(Session& s, std::span<char> buffer);

// The bytes that the last offer_file or accept_file moved: the offered size after a good
// transfer, else 0.
std::int32_t last_transfer_bytes(const Session& s);

}  // namespace qv
