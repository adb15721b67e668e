#include "link/zm_receive.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "common/dos_names.h"
#include "link/transfer_hooks.h"
#include "link/zm_frames.h"

namespace qv {

std::array<char, 81> receive_name{};

namespace {

// Capabilities offered in ZRINIT: no buffer limit, full duplex, overlapped I/O, break,
// 32-bit CRC.
constexpr HeaderData kReceiverInit = {0, 0, 0, CANFDX | CANOVIO | CANBRK | CANFC32};

struct FileOffer {
  std::string_view name;
  std::int32_t length = 0;
  bool length_known = false;
};

// The file information of a ZFILE subpacket: name, NUL, length in decimal, then anything.
FileOffer ParseOffer(const TransferContext& ctx) {
  const char* info = reinterpret_cast<const char*>(ctx.buffer.data());
  std::size_t size = static_cast<std::size_t>(ctx.data_length);
  FileOffer offer;
  std::size_t nul = 0;
  while (nul < size && info[nul] != '\0') ++nul;
  offer.name = std::string_view(info, nul);
  std::int64_t length = 0;
  for (std::size_t i = nul + 1; i < size && info[i] >= '0' && info[i] <= '9'; ++i) {
    offer.length_known = true;
    length = length * 10 + (info[i] - '0');
    if (length > 0x7FFFFFFF) return offer;  // a length no position can reach
  }
  if (offer.length_known) offer.length = static_cast<std::int32_t>(length);
  return offer;
}

// The other end's name as it may be shown: control characters as "?".
std::string Printable(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// Why an offered name (without its path) cannot be a file in the receiving folder, or null.
const char* NameRefusal(std::string_view name) {
  if (name.empty()) return "no name";
  if (name.size() > kXferNameMax) return "a name longer than 143 characters";
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "control characters in the name";
  if (name == "." || name == "..") return "not a file's name";
  if (is_dos_device_name(name)) return "a device name";
  return nullptr;
}

// Where a received file goes: receive_name as it stands when set; otherwise the offered name
// without its path, inside the receiving folder. A name that cannot be one there is refused
// with its reason.
std::optional<std::string> TargetPath(TransferContext& ctx, std::string_view offered, const char*& refusal) {
  std::string_view preset(receive_name.data(), ::strnlen(receive_name.data(), receive_name.size()));
  if (!preset.empty()) return std::string(preset);
  std::string_view name = StripPath(offered);
  if (name.size() != offered.size()) XferMessage(ctx, "Stripped filename %s", Printable(name).c_str());
  refusal = NameRefusal(name);
  if (refusal != nullptr) return std::nullopt;
  std::filesystem::path folder = ctx.folder.empty() ? std::filesystem::path(".") : ctx.folder;
  auto path = safe_join(folder, name);
  if (!path) {
    refusal = "not a file's name";
    return std::nullopt;
  }
  return path->string();
}

enum class FrameRead {
  whole,  // the frame ended well
  bad,    // the error step follows
  over    // the transfer failed or was aborted
};

// The subpackets of one ZDATA frame from our position, written as they come and
// acknowledged where the sender asks.
FrameRead ReadDataFrame(TransferContext& ctx) {
  for (;;) {
    if (XferCheckAbort(ctx)) return FrameRead::over;
    int end = ReadDataSubpacket(ctx);
    if (ctx.status < 0) return FrameRead::over;
    if (end < 0) return FrameRead::bad;
    if (ctx.data_length > 0 &&
        !ctx.file.WriteAt(ctx.position, const_byte_span(ctx.buffer.data(), static_cast<std::size_t>(ctx.data_length)))) {
      ctx.status = kXferWriteFailed;
      return FrameRead::over;
    }
    XferMessage(ctx, "ReadFileData: read @%ld", static_cast<long>(ctx.position));
    ctx.position += ctx.data_length;
    ++ctx.block_number;
    CountGood(ctx);
    if (end == ZCRCQ || end == ZCRCW) {
      XferMessage(ctx, "Sending a ZACK");
      SendPosition(ctx, ZACK);
      if (ctx.status < 0) return FrameRead::over;
    }
    if (end == ZCRCE || end == ZCRCW) return FrameRead::whole;
  }
}

// The end of the file at our position: it takes its name when it is the size offered and the
// caller's check accepts it.
void FinishFile(TransferContext& ctx) {
  if (ctx.length_known && ctx.position != ctx.file_length) {
    // The sender ended the file at another size than it offered: not the file it offered.
    XferMessage(ctx, "ReadFileData: %ld bytes received, %ld offered", static_cast<long>(ctx.position),
                static_cast<long>(ctx.file_length));
    ctx.status = kXferRemoteProtocol;
    return;
  }
  switch (ctx.file.Commit(ctx.accept_received)) {
    case TransferFile::Outcome::committed:
      break;
    case TransferFile::Outcome::refused:
      XferMessage(ctx, "ReadFileData: %s refused as received", ctx.file_name.c_str());
      ctx.status = kXferRemoteProtocol;
      break;
    case TransferFile::Outcome::failed:
      ctx.status = kXferWriteFailed;
      break;
  }
}

// After a header that the sender sent before it read our position request (a ZEOF, or a
// frame from another position, which may end with a subpacket that waits for an answer), the
// sender may be waiting for us: if the answer to our request does not follow within this
// many silent seconds, the request was lost. (Waiting as long as the sender does would let
// its time-out, which says its piece again, keep the line from ever falling silent here.)
constexpr std::int16_t kStaleHeaderWaits = 2;
// Data skipped after our request without an answer to it: this much means the request was
// lost on the way (the sender streams on), and it goes again. It also bounds what a sender
// that never answers can make us skip.
constexpr std::int64_t kSkipLimit = 1 << 20;

}  // namespace

void ZmodemReceiveFiles(TransferContext& ctx) {
  ctx.sending = false;
  if (!XferSetup(ctx)) return;
  while (GetFileName(ctx)) {
    FileOffer offer = ParseOffer(ctx);
    const char* refusal = nullptr;
    auto target = TargetPath(ctx, offer.name, refusal);
    if (!target) {
      // This file is declined; the sender goes on with the next. (An offer made again, its
      // ZSKIP lost, is one file.)
      std::string shown = Printable(offer.name) + ": " + refusal;
      XferMessage(ctx, "Skipped file %s", shown.c_str());
      if (ctx.skipped.empty() || ctx.skipped.back() != shown) ctx.skipped.push_back(shown);
      ++ctx.files_skipped;
      SendHexHeader(ctx, ZSKIP, HeaderData{});
      if (ctx.status < 0) break;
      ctx.offer_answered = true;
      continue;
    }
    ctx.file_name = *target;
    if (!XferOpenFile(ctx)) break;
    ctx.file_length = offer.length;
    ctx.length_known = offer.length_known;
    ReadFileData(ctx);
    if (ctx.status < 0) break;
    ++ctx.files_done;
    ctx.file.Close();
    ctx.file_name.clear();
  }
  XferCleanup(ctx);
}

int GetFileName(TransferContext& ctx) {
  for (;;) {
    // After a ZSKIP the sender's next word comes unasked.
    if (!ctx.offer_answered) {
      XferMessage(ctx, "GetFileName: sending RINIT");
      SendHexHeader(ctx, ZRINIT, kReceiverInit);
      if (ctx.status < 0) {
        XferMessage(ctx, "GetFileName: Error sending RINIT");
        return 0;
      }
    }
    ctx.offer_answered = false;
    int type = ReadFrameHeader(ctx, true);
    if (ctx.status < 0) return 0;
    switch (type) {
      case ZSINIT:
        if (ReadDataSubpacket(ctx) >= 0) {
          CountGood(ctx);
          XferMessage(ctx, "GetFileName: good ZSINIT");
          SendHexHeader(ctx, ZACK, HeaderData{});
        } else {
          XferMessage(ctx, "GetFileName: ZSINIT + bad packet");
          CountError(ctx);
        }
        break;
      case ZFILE:
        if (ReadDataSubpacket(ctx) >= 0) {
          CountGood(ctx);
          return 1;
        }
        // A bad offer is an error like any other bad subpacket.
        if (ctx.status >= 0) CountError(ctx);
        break;
      case ZFIN:
        SendHexHeader(ctx, ZFIN, HeaderData{});
        ctx.port->ReadCharTimed(2000);  // the sender's "OO"
        ctx.port->ReadCharTimed(500);
        return 0;
      default:
        XferMessage(ctx, "GetFileName: frame_type=%d", type);
        CountError(ctx);
    }
    if (ctx.status < 0) return 0;
  }
}

// Reads the data of one file. After a fault (a bad subpacket or header, a header that has no
// place here) the receiver counts one error, asks once for its position and then skips what
// the sender sent before it read the request: subpackets, and ZDATA and ZEOF headers for other
// positions, uncounted, until a ZDATA header for our position comes. The request goes again
// only when the line falls silent. The first request, for the start, is taken the same way.
void ReadFileData(TransferContext& ctx) {
  XferMessage(ctx, "ReadFileData: reading name");
  SendPosition(ctx, ZRPOS);
  if (ctx.status < 0) {
    XferMessage(ctx, "ReadFileData: Error sending ZRPOS");
    return;
  }
  // Until the data come, what comes is skipped as after any request of ours. The frame
  // layer reads the flag, so it holds only while this file's data are read.
  ctx.recovering = true;
  struct EndRecovery {
    TransferContext& c;
    ~EndRecovery() { c.recovering = false; }
  } end_recovery{ctx};
  bool stale_header = false;
  std::int64_t skipped = 0;
  for (;;) {
    if (XferCheckAbort(ctx)) return;
    if (!TransferCarrierOk()) {
      ctx.status = kXferCarrierLost;
      return;
    }
    ctx.pad_waits = ctx.recovering && stale_header ? kStaleHeaderWaits : 0;
    int type = ReadFrameHeader(ctx, true);
    ctx.pad_waits = 0;
    if (ctx.status < 0) {
      XferMessage(ctx, "ReadFileData: Fatal error on header");
      return;
    }
    if (ctx.recovering) skipped += ctx.garbage_count;
    const std::int32_t at = type == ZDATA || type == ZEOF ? HeaderPosition(ctx.header) : 0;
    // Whether the error step counts this fault; a failed search outside recovery was
    // counted by the reader.
    bool count = true;
    if (type == ZDATA && (at == ctx.position || (at < ctx.position && !ctx.recovering && at >= 0))) {
      // Our position, or (a restart for an earlier request of ours) one we have passed: the
      // data there are the same, and taking them leaves no hole.
      ctx.recovering = false;
      stale_header = false;
      skipped = 0;
      ctx.position = at;
      FrameRead frame = ReadDataFrame(ctx);
      if (frame == FrameRead::over) return;
      if (frame == FrameRead::whole) continue;
    } else if (type == ZEOF && at == ctx.position) {
      FinishFile(ctx);
      return;
    } else if (ctx.recovering && skipped > kSkipLimit) {
      XferMessage(ctx, "ReadFileData: no answer at %ld in %lld bytes", static_cast<long>(ctx.position),
                  static_cast<long long>(skipped));
      stale_header = false;
      skipped = 0;
    } else if (ctx.recovering && (type == ZDATA || type == ZEOF || (type < 0 && type != kNoHeaderStart))) {
      // Sent before the sender read our request: skipped. A header that does not read
      // well here is most often data that looks like one (bit 7 does not count in a header
      // start), and the same data come again with every restart from our position.
      stale_header = true;
      continue;
    } else if (type == kNoHeaderStart && ctx.recovering) {
      // Silence: the request, or its answer, was lost.
      XferMessage(ctx, "ReadFileData: no answer at %ld", static_cast<long>(ctx.position));
      stale_header = false;
    } else if (type < 0) {
      count = false;  // the reader counted it
    } else if (type == ZDATA || type == ZEOF) {
      XferMessage(ctx, "ReadFileData: %s at %ld, expected %ld", type == ZDATA ? "ZDATA" : "ZEOF",
                  static_cast<long>(at), static_cast<long>(ctx.position));
    } else {
      XferMessage(ctx, "ReadFileData: frame_type=%d", type);
    }
    // The error step: count it, drop what is on its way and ask for our position again.
    if (count && CountError(ctx)) return;
    ctx.port->DrainInput();
    SendPosition(ctx, ZRPOS);
    if (ctx.status < 0) return;
    ctx.recovering = true;
  }
}

void SendPosition(TransferContext& ctx, int type) {
  if (XferCheckAbort(ctx)) return;
  SendHexHeader(ctx, type, PositionData(ctx.position));
}

}  // namespace qv
