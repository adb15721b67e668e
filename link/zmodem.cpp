/*
 * Runs a transfer in three steps: a fresh TransferContext is filled with the caller's line,
 * routines and abort key, the send or receive loop works on it, and Outcome turns what the loop
 * left there into a status and an optional tally. The context is the shared state of these steps,
 * so whatever is particular to one direction must be set on it before the loop starts. It dies
 * when the entry point returns, so Outcome has to copy out what the caller should keep.
 */
#include "link/zmodem.h"

#include <memory>
#include <utility>

#include "link/zm_receive.h"
#include "link/zm_send.h"

namespace qv {

namespace {

// A context for one transfer on `port`; on the heap, as it holds the data buffer.
std::unique_ptr<TransferContext> NewContext(ByteChannel& port, std::function<void(std::string_view)> message_routine,
                                            std::function<void(TransferContext&)> idle_routine,
                                            std::int16_t abort_key) {
  auto ctx = std::make_unique<TransferContext>();
  ctx->port = &port;
  ctx->message_routine = std::move(message_routine);
  ctx->idle_routine = std::move(idle_routine);
  ctx->abort_key = abort_key;
  return ctx;
}

// failed_file and file_error are written for the three file statuses alone; after other outcomes
// they keep what the caller had in them.
std::int16_t Outcome(const TransferContext& ctx, TransferTally* tally) {
  if (tally != nullptr) {
    tally->files_done = ctx.files_done;
    tally->files_skipped = ctx.files_skipped;
    tally->skipped = ctx.skipped;
    tally->heard = ctx.heard;
    if (ctx.status == kXferOpenFailed || ctx.status == kXferWriteFailed || ctx.status == kXferNoBuffer) {
      tally->failed_file = ctx.file_name;
      tally->file_error = ctx.file.error();
    }
  }
  return ctx.status;
}

}  // namespace

std::int16_t ZmodemSend(ByteChannel& port, std::string_view names,
                        std::function<void(std::string_view)> message_routine,
                        std::function<void(TransferContext&)> idle_routine, std::int16_t abort_key,
                        TransferTally* tally) {
  auto ctx = NewContext(port, std::move(message_routine), std::move(idle_routine), abort_key);
  ctx->file_list = names;
  ZmodemSendFiles(*ctx);
  return Outcome(*ctx, tally);
}

std::int16_t ZmodemReceive(ByteChannel& port, std::function<void(std::string_view)> message_routine,
                           std::function<void(TransferContext&)> idle_routine, std::int16_t abort_key,
                           const std::filesystem::path& folder, TransferTally* tally, ReceiveCheck accept) {
  auto ctx = NewContext(port, std::move(message_routine), std::move(idle_routine), abort_key);
  ctx->folder = folder;
  ctx->accept_received = std::move(accept);
  ZmodemReceiveFiles(*ctx);
  return Outcome(*ctx, tally);
}

}  // namespace qv
