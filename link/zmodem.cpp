#include "link/zmodem.h"

#include <memory>
#include <utility>

#include "link/zm_receive.h"
#include "link/zm_send.h"

namespace qv {

namespace {

void Tally(const TransferContext& ctx, TransferTally* tally) {
  if (tally == nullptr) return;
  tally->files_done = ctx.files_done;
  tally->files_skipped = ctx.files_skipped;
}

}  // namespace

std::int16_t ZmodemSend(ByteChannel& port, std::string_view names,
                        std::function<void(std::string_view)> message_routine,
                        std::function<void(TransferContext&)> idle_routine, std::int16_t abort_key,
                        TransferTally* tally) {
  auto ctx = std::make_unique<TransferContext>();
  ctx->port = &port;
  ctx->message_routine = std::move(message_routine);
  ctx->idle_routine = std::move(idle_routine);
  ctx->abort_key = abort_key;
  ctx->file_length = 0;
  ctx->file_list = names;
  ZmodemSendFiles(*ctx);
  Tally(*ctx, tally);
  return ctx->status;
}

std::int16_t ZmodemReceive(ByteChannel& port, std::function<void(std::string_view)> message_routine,
                           std::function<void(TransferContext&)> idle_routine, std::int16_t abort_key,
                           const std::filesystem::path& folder, TransferTally* tally) {
  auto ctx = std::make_unique<TransferContext>();
  ctx->port = &port;
  ctx->message_routine = std::move(message_routine);
  ctx->idle_routine = std::move(idle_routine);
  ctx->abort_key = abort_key;
  ctx->folder = folder;
  ZmodemReceiveFiles(*ctx);
  Tally(*ctx, tally);
  return ctx->status;
}

}  // namespace qv
