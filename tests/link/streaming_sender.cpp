#include "tests/link/streaming_sender.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "link/transfer_context.h"
#include "link/transfer_file.h"
#include "link/zm_frames.h"

namespace qv::testing {
namespace {

// Answers that never come, or come unreadable, this many times in a row end the session.
constexpr int kTriesLimit = 12;

class Streamer {
 public:
  Streamer(ByteChannel& port, std::size_t delay, std::function<void(std::string_view)> trace) : delay_(delay) {
    ctx_ = std::make_unique<TransferContext>();
    ctx_->message_routine = std::move(trace);
    ctx_->port = &port;
    ctx_->buffer_ready = true;
    ctx_->sending = true;
  }

  StreamingResult Run(const std::vector<std::filesystem::path>& files) {
    if (!Open()) return Fail("no ZRINIT");
    for (const auto& f : files) {
      if (!Send(f)) return result_.why.empty() ? Fail("gave up on " + f.filename().string()) : result_;
    }
    if (!Close()) return Fail("no ZFIN");
    result_.ok = true;
    return result_;
  }

 private:
  StreamingResult Fail(std::string why) {
    result_.why = std::move(why);
    return result_;
  }

  // The next header, or a negative value for nothing or noise. The sender counts its own
  // tries; the frame layer's count would end it on a noisy back channel.
  int Header() {
    int type = ReadFrameHeader(*ctx_, true);
    ctx_->error_count = 0;
    return ctx_->status < 0 ? -1000 : type;
  }

  bool Open() {
    for (int tries = 0; tries < kTriesLimit; ++tries) {
      SendHexHeader(*ctx_, ZRQINIT, HeaderData{});
      int type = Header();
      if (type == -1000) return false;
      if (type == ZRINIT) {
        ctx_->remote_flags = ctx_->header[3];
        return true;
      }
    }
    return false;
  }

  bool Send(const std::filesystem::path& path) {
    TransferFile file;
    if (!file.OpenForReading(path)) return false;
    const std::int32_t length = static_cast<std::int32_t>(file.size());
    const std::string info = path.filename().string() + '\0' + std::to_string(length) + '\0';
    // The offer, until it is answered with a position.
    std::int32_t position = -1;
    for (int tries = 0; position < 0 && tries < kTriesLimit; ++tries) {
      SendBinaryHeader(*ctx_, ZFILE, HeaderData{});
      std::memcpy(ctx_->buffer.data(), info.data(), info.size());
      SendDataSubpacket(*ctx_, static_cast<int>(info.size()), ZCRCW);
      int type = Header();
      if (type == ZRPOS) position = HeaderPosition(ctx_->header);
      if (type == ZSKIP) return true;
      if (type == -1000) return false;
    }
    if (position < 0) return false;
    // Frames from the asked position to the end, each followed by ZEOF, until the receiver
    // asks for the next file.
    for (int tries = 0; tries < kTriesLimit;) {
      int type = Stream(file, position, length);
      if (type == -1000) return false;
      if (type == ZRINIT) {
        ++result_.files_done;
        return true;
      }
      if (type == ZSKIP) return true;
      if (type == ZRPOS) {
        position = std::clamp(HeaderPosition(ctx_->header), 0, length);
        tries = 0;
        continue;
      }
      ++tries;  // nothing, or noise: say ZEOF again
      position = length;
    }
    return false;
  }

  // One frame from `position`, interrupted only by a position request that the sender has
  // come to read; then ZEOF. The header that ends it all: ZRINIT, ZSKIP, ZRPOS, or negative.
  int Stream(TransferFile& file, std::int32_t position, std::int32_t length) {
    // A ZDATA header has a subpacket behind it; a request for the end (its ZEOF lost) is
    // answered with ZEOF alone.
    if (position < length) SendBinaryHeader(*ctx_, ZDATA, PositionData(position));
    std::size_t sent = 0;
    std::size_t noticed = 0;
    bool heard = false;
    while (position < length) {
      std::int64_t n = file.ReadAt(position, byte_span(ctx_->buffer.data(), kXferBufferSize));
      if (n <= 0) return -1000;
      position += static_cast<std::int32_t>(n);
      const std::uint8_t end = position >= length ? ZCRCE : ZCRCG;
      auto packet = EncodeSubpacket(const_byte_span(ctx_->buffer.data(), static_cast<std::size_t>(n)), end,
                                    (ctx_->remote_flags & CANFC32) != 0);
      if (WriteBytesTimed(*ctx_, packet.span()) < 0) return -1000;
      sent += packet.size;
      if (!heard && ctx_->port->RxUsed() > 0) {
        heard = true;
        noticed = sent;
      }
      if (heard && sent - noticed >= delay_) {
        heard = false;
        // Only a header start is worth reading; anything else is noise.
        const_byte_span waiting = ctx_->port->Waiting();
        bool pad = std::find(waiting.begin(), waiting.end(), ZPAD) != waiting.end();
        if (!pad) {
          ctx_->port->Skip(waiting.size());
          continue;
        }
        if (end != ZCRCE) SendDataSubpacket(*ctx_, 0, ZCRCE);
        int type = Header();
        if (type == ZRPOS || type == ZSKIP || type == ZRINIT || type == -1000) return type;
        if (position < length) SendBinaryHeader(*ctx_, ZDATA, PositionData(position));
      }
    }
    SendBinaryHeader(*ctx_, ZEOF, PositionData(length));
    for (;;) {
      int type = Header();
      if (type != ZACK) return type;
    }
  }

  bool Close() {
    for (int tries = 0; tries < kTriesLimit; ++tries) {
      SendHexHeader(*ctx_, ZFIN, HeaderData{});
      int type = Header();
      if (type == ZFIN) {
        static constexpr std::uint8_t kOverAndOut[2] = {'O', 'O'};
        WriteBytesTimed(*ctx_, kOverAndOut);
        return true;
      }
      if (type == -1000) return false;
    }
    return false;
  }

  std::size_t delay_;
  std::unique_ptr<TransferContext> ctx_;
  StreamingResult result_;
};

}  // namespace

StreamingResult StreamFiles(ByteChannel& port, const std::vector<std::filesystem::path>& files,
                            std::size_t reaction_delay, std::function<void(std::string_view)> trace) {
  return Streamer(port, reaction_delay, std::move(trace)).Run(files);
}

}  // namespace qv::testing
