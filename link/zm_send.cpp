#include "link/zm_send.h"

#include <cstdio>
#include <string_view>

#include "link/transfer_hooks.h"
#include "link/zm_frames.h"

namespace qv {

namespace {

constexpr std::string_view kSeparators = " ,;";
constexpr int kBackGarbageLimit = 100;

bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

// A position the receiver asked for, kept within the file.
std::int32_t AskedPosition(const TransferContext& ctx) {
  std::int32_t p = HeaderPosition(ctx.header);
  if (p < 0) return 0;
  return p > ctx.file_length ? ctx.file_length : p;
}

// The receiver asked for data from a position: go on from there, each subpacket waiting for
// its ZACK.
void ResumeAtAskedPosition(TransferContext& ctx) {
  ctx.position = AskedPosition(ctx);
  ctx.ack_each = 1;
  XferMessage(ctx, "SendFileData: ZRPOS location %ld", static_cast<long>(ctx.position));
}

// Sends ZEOF and waits for the receiver's word on it: 1 when the file is done (or skipped),
// 0 when the receiver wants data again from ctx.position, -1 when the transfer failed.
int SendEof(TransferContext& ctx) {
  for (;;) {
    SendBinaryHeader(ctx, ZEOF, PositionData(ctx.position));
    if (ctx.status < 0) return -1;
    ctx.end_sent = true;
    int type = ReadFrameHeader(ctx, true);
    if (ctx.status < 0) return -1;
    if (type == ZRINIT) {
      ++ctx.files_done;
      return 1;
    }
    if (type == ZSKIP) {
      ++ctx.files_skipped;
      return 1;
    }
    if (type == ZRPOS) {
      // The receiver is missing data: the file is not done until it has them.
      ResumeAtAskedPosition(ctx);
      return 0;
    }
    if (type >= 0) {
      XferMessage(ctx, "SendFile: frame type %d", type);
      if (CountError(ctx)) return -1;
    }
    // A failed header was counted by the reader; say ZEOF again.
  }
}

}  // namespace

void ZmodemSendFiles(TransferContext& ctx) {
  ctx.list_cursor = 0;
  ctx.file_name = "<none>";
  ctx.sending = true;
  if (!XferSetup(ctx)) return;
  if (OpenLink(ctx)) {
    while (SendFile(ctx)) {
      if (SendFileHeader(ctx)) SendFileData(ctx);
      if (ctx.status < 0) break;
      ctx.file.Close();
    }
  }
  if (ctx.status >= 0) CloseLink(ctx);
  XferCleanup(ctx);
}

int OpenLink(TransferContext& ctx) {
  if (SendHexHeader(ctx, ZRQINIT, HeaderData{}) < 0) {
    XferMessage(ctx, "OpenLink: Error sending ZRQINIT");
    return 0;
  }
  for (;;) {
    int type = ReadFrameHeader(ctx, false);
    if (type == ZRINIT) {
      XferMessage(ctx, "OpenLink: Got ZRINIT");
      ctx.remote_buffer = static_cast<std::uint16_t>(ctx.header[0] + 256 * ctx.header[1]);
      ctx.remote_flags = ctx.header[3];
      return 1;
    }
    if (ctx.status < 0) return 0;
    XferMessage(ctx, "OpenLink: got %d instead of ZRINIT", type);
    if (CountError(ctx)) return 0;
  }
}

int SendFile(TransferContext& ctx) {
  std::string_view list = ctx.file_list;
  std::size_t start = ctx.list_cursor;
  std::size_t end = start;
  while (end < list.size() && !IsSeparator(list[end])) ++end;
  std::string_view name = list.substr(start, end - start);
  while (end < list.size() && IsSeparator(list[end])) ++end;
  ctx.list_cursor = end;
  if (name.empty()) return 0;

  ctx.file_name.assign(name);
  if (!XferOpenFile(ctx)) return 0;
  XferMessage(ctx, "SendFile: sending filename & size");
  std::string_view stripped = StripPath(name);
  if (stripped.size() != name.size())
    XferMessage(ctx, "Stripped filename: %.*s", static_cast<int>(stripped.size()), stripped.data());

  // The file information: the name, NUL, the length in decimal, NUL.
  int n = std::snprintf(reinterpret_cast<char*>(ctx.buffer.data()), ctx.buffer.size(), "%.*s%c%ld%c",
                        static_cast<int>(stripped.size()), stripped.data(), 0,
                        static_cast<long>(ctx.file_length), 0);
  ctx.data_length = static_cast<std::int16_t>(n);
  return 1;
}

int SendFileHeader(TransferContext& ctx) {
  ctx.ack_each = 0;
  bool offer = true;
  // Only the session's first offer can cross the receiver's answer to our ZRQINIT.
  const bool first_offer = !ctx.offered;
  ctx.offered = true;
  for (;;) {
    if (offer) {
      if (ctx.remote_flags & CANFC32) XferMessage(ctx, "Sending with CRC-32");
      SendBinaryHeader(ctx, ZFILE, HeaderData{});
      if (ctx.status >= 0) SendDataSubpacket(ctx, ctx.data_length, ZCRCW);
      if (ctx.status < 0) return 0;
    }
    int type = ReadFrameHeader(ctx, true);
    if (ctx.status < 0) return 0;
    // A ZRINIT after the first offer is most often the receiver's answer to our ZRQINIT,
    // crossing the offer on the line: its answer to the offer follows. Offering again at once
    // would draw a second position request that arrives while the data flow. So listen once
    // more, and offer again only after a second ZRINIT or nothing. Later, a ZRINIT means the
    // offer was lost: offer again at once.
    bool listened = !offer || !first_offer;
    offer = true;
    if (type < 0) continue;  // counted by the reader
    if (type == ZRPOS) {
      ctx.position = AskedPosition(ctx);
      CountGood(ctx);
      return 1;
    }
    if (type == ZSKIP) {
      XferMessage(ctx, "SendFile: received a ZSKIP frame");
      CountGood(ctx);
      ++ctx.files_skipped;
      return 0;
    }
    XferMessage(ctx, "SendFile: read frame type %d", type);
    if (CountError(ctx)) return 0;
    if (type == ZRINIT && !listened) offer = false;
  }
}

void SendFileData(TransferContext& ctx) {
  ctx.subpacket_at = ctx.position;
  ctx.end_sent = false;
  for (;;) {
    if (ctx.position >= ctx.file_length) {
      // Every byte is across, or the receiver asked for a position at or past the end:
      // nothing is left to send.
      if (SendEof(ctx) != 0) return;
      continue;
    }
    FrameEnd end = SendDataFrame(ctx);
    if (ctx.status < 0 || end == FrameEnd::failed) return;
    // The frame ended with ZCRCW, or the receiver spoke up: wait for its word.
    for (bool decided = false; !decided;) {
      int type = ReadFrameHeader(ctx, true);
      if (ctx.status < 0) return;
      if (type < 0) {
        // A word that could not be read (the reader counted it), or none: say the last
        // subpacket again and wait for its answer. A receiver that has it answers with its
        // own position, one that lacks it takes it; searching on would leave both ends
        // waiting for the other until the receiver's time-out.
        ctx.position = ctx.subpacket_at;
        ctx.ack_each = 1;
        XferMessage(ctx, "SendFileData: no answer, again from %ld", static_cast<long>(ctx.position));
        break;
      }
      switch (type) {
        case ZRPOS:
          ResumeAtAskedPosition(ctx);
          decided = true;
          break;
        case ZACK:
          XferMessage(ctx, "SendFile: received an ACK frame");
          ctx.ack_each = 0;
          decided = true;
          break;
        case ZRINIT:
          if (ctx.end_sent) {
            // The receiver took the file at our ZEOF; the request that brought us back
            // here was one it had sent before.
            ++ctx.files_done;
            return;
          }
          ctx.status = kXferRemoteAbort;
          return;
        case ZSKIP:
          ctx.status = kXferRemoteAbort;
          return;
        default:
          XferMessage(ctx, "SendFile: frame type %d", type);
          if (ctx.status < 0) return;
          // A valid header that answers nothing here is an error too, or a peer could hold
          // the sender here for ever.
          if (CountError(ctx)) return;
      }
    }
  }
}

FrameEnd SendDataFrame(TransferContext& ctx) {
  ctx.garbage_count = 0;
  if (BackChannel(ctx)) return FrameEnd::interrupted;
  SendBinaryHeader(ctx, ZDATA, PositionData(ctx.position));
  ctx.window_used = 0;
  if (ctx.status < 0) return FrameEnd::failed;
  for (;;) {
    if (XferCheckAbort(ctx)) return FrameEnd::failed;
    if (BackChannel(ctx)) return FrameEnd::interrupted;
    if (!TransferCarrierOk()) {
      ctx.status = kXferCharTimeout;
      return FrameEnd::failed;
    }
    XferMessage(ctx, "SendDataFrame: sending @%ld", static_cast<long>(ctx.position));
    // The frame ends with ZCRCW, which waits for the receiver's ZACK, at the end of the file,
    // where the receiver's buffer is full, and after every subpacket while ack_each is set.
    ctx.subpacket_at = ctx.position;
    const bool must_end = ReadNextBlock(ctx) != 0;
    if (ctx.status < 0) return FrameEnd::failed;
    const std::uint8_t end = must_end || ctx.ack_each ? ZCRCW : ZCRCG;
    SendDataSubpacket(ctx, ctx.data_length, end);
    if (ctx.status < 0) return FrameEnd::failed;
    ++ctx.block_number;
    if (end == ZCRCW) return FrameEnd::wait;
  }
}

int ReadNextBlock(TransferContext& ctx) {
  int size = kXferBufferSize;
  if (ctx.remote_buffer > 0 && ctx.remote_buffer - ctx.window_used < size)
    size = ctx.remote_buffer - ctx.window_used;
  std::int64_t n = size > 0 ? ctx.file.ReadAt(ctx.position, byte_span(ctx.buffer.data(), static_cast<std::size_t>(size))) : 0;
  if (n <= 0) {
    ctx.status = kXferNoBuffer;
    ctx.data_length = 0;
    return 1;
  }
  ctx.data_length = static_cast<std::int16_t>(n);
  ctx.position += static_cast<std::int32_t>(n);
  ctx.window_used = static_cast<std::uint16_t>(ctx.window_used + n);
  if (ctx.remote_buffer == 0 && !(ctx.remote_flags & CANOVIO)) return 1;
  if (ctx.remote_buffer > 0 && ctx.window_used >= ctx.remote_buffer) return 1;
  return ctx.position >= ctx.file_length ? 1 : 0;
}

int BackChannel(TransferContext& ctx) {
  for (int c = ctx.port->ReadChar(); c >= 0; c = ctx.port->ReadChar()) {
    if (c == CAN) {
      SendDataSubpacket(ctx, 0, ZCRCE);
      return CAN;
    }
    if (c == 0x10 || c == ZPAD) {
      XferMessage(ctx, "BackChannel: backtalk ZCAN/ZPAD");
      SendDataSubpacket(ctx, 0, ZCRCE);
      return 1;
    }
    if (c == XON || c == XOFF) continue;
    if (ctx.garbage_count++ > kBackGarbageLimit) {
      XferMessage(ctx, "BackChannel: exceeded garbage count");
      SendDataSubpacket(ctx, 0, ZCRCE);
      return 1;
    }
    if (ctx.garbage_count % 16 == 1) XferMessage(ctx, "BackChannel: garbage detected");
  }
  return 0;
}

int CloseLink(TransferContext& ctx) {
  for (;;) {
    SendHexHeader(ctx, ZFIN, HeaderData{});
    if (ctx.status < 0) {
      XferMessage(ctx, "Error sending ZFIN frame");
      break;
    }
    int type = ReadFrameHeader(ctx, false);
    if (type == ZFIN) break;
    XferMessage(ctx, "CloseLink: got %d instead of ZFIN", type);
    if (ctx.status < 0) break;
    if (CountError(ctx)) break;
  }
  // "OO" in one write: a kit that queues single bytes would otherwise keep them until the
  // line is next looked at, and nothing looks at it after the last word.
  static constexpr std::uint8_t kOverAndOut[2] = {'O', 'O'};
  WriteBytesTimed(ctx, kOverAndOut);
  return ctx.status;
}

}  // namespace qv
