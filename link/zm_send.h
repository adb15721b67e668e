// The ZMODEM sender: announces itself, learns the receiver's capabilities, offers each file
// of its list with name and length, streams the data where the receiver asks for it, and
// closes the link.
#pragma once

#include "link/transfer_context.h"

namespace qv {

// How SendDataFrame ended its frame.
enum class FrameEnd {
  failed,      // status says why
  wait,        // ZCRCW: the receiver answers
  interrupted  // the receiver spoke up (BackChannel)
};

// The main loop over ctx.file_list; the outcome is in ctx.status.
void ZmodemSendFiles(TransferContext& ctx);

int OpenLink(TransferContext& ctx);
int SendFile(TransferContext& ctx);
int SendFileHeader(TransferContext& ctx);
void SendFileData(TransferContext& ctx);
FrameEnd SendDataFrame(TransferContext& ctx);
int ReadNextBlock(TransferContext& ctx);
int BackChannel(TransferContext& ctx);
int CloseLink(TransferContext& ctx);

}  // namespace qv
