// A ZMODEM sender that streams the way the published protocol allows, as other programs do,
// to try the receiver against: each file goes as one frame of ZCRCG subpackets ended by ZCRCE
// and followed at once by ZEOF, and the sender keeps sending until it reads what the receiver
// said. It reads the back channel only after `reaction_delay` more bytes have gone out since
// the receiver's first byte arrived, as a sender does whose line, modem or loop holds that
// much; a position request is then answered with a new frame from the asked position, and
// nothing else interrupts the stream.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/byte_channel.h"

namespace qv::testing {

struct StreamingResult {
  bool ok = false;      // every file was taken whole (the receiver asked for the next one)
  int files_done = 0;
  std::string why;      // what went wrong, when not ok
};

// `trace`, when given, gets the frame layer's messages.
StreamingResult StreamFiles(ByteChannel& port, const std::vector<std::filesystem::path>& files,
                            std::size_t reaction_delay,
                            std::function<void(std::string_view)> trace = nullptr);

}  // namespace qv::testing
