// The ZMODEM receiver: announces its capabilities, takes each offered file, writes the data
// that arrive at its own position, acknowledges where asked, and closes when the sender does.
#pragma once

#include <array>

#include "link/transfer_context.h"

namespace qv {

// The name under which the next received file is stored, path included; empty when not set.
// The file offer exchange sets it before a receive and empties it afterwards.
extern std::array<char, 81> receive_name;

// The main loop; the outcome is in ctx.status.
void ZmodemReceiveFiles(TransferContext& ctx);

int GetFileName(TransferContext& ctx);
void ReadFileData(TransferContext& ctx);
void SendPosition(TransferContext& ctx, int type);

}  // namespace qv
