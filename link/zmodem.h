// The transfer engine's entry points: one ZMODEM transfer over a line, start to end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/byte_channel.h"
#include "link/transfer_context.h"

namespace qv {

// What a transfer moved, beside its status.
struct TransferTally {
  int files_done = 0;     // files that went across whole
  int files_skipped = 0;  // files the receiver declined
  std::vector<std::string> skipped;  // receiving: each declined name, with why
  bool heard = false;     // the other end was heard at all
  // When a file could not be opened, created or written: its name and the system's reason.
  std::string failed_file;
  int file_error = 0;
};

// Sends the files named in `names` (separated by blanks, commas or semicolons). Returns 0 or
// the engine's failure code.
std::int16_t ZmodemSend(ByteChannel& port, std::string_view names,
                        std::function<void(std::string_view)> message_routine,
                        std::function<void(TransferContext&)> idle_routine,
                        std::int16_t abort_key = kEscape, TransferTally* tally = nullptr);

// Receives files until the sender ends the session. A file goes under receive_name when that
// is set, else under its offered name in `folder` (the current folder when empty). When
// `accept` is given, each whole file takes its name only when it says yes; a refusal fails
// the transfer (kXferRemoteProtocol) and leaves the old file as it was.
std::int16_t ZmodemReceive(ByteChannel& port, std::function<void(std::string_view)> message_routine,
                           std::function<void(TransferContext&)> idle_routine,
                           std::int16_t abort_key = kEscape, const std::filesystem::path& folder = {},
                           TransferTally* tally = nullptr, ReceiveCheck accept = {});

}  // namespace qv
