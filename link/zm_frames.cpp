// ZMODEM on the wire, as this engine writes and reads it.
//
// Everything travels in frames that start with a header. A header is a frame type (ZRQINIT,
// ZRINIT, ZFILE, ZDATA, ZEOF, ZFIN, ...) and four data bytes ZP0..ZP3: a file position or size,
// low byte first, or flags, where ZF0 is the fourth byte. It comes in one of three forms:
//
//   hex      "**" ZDLE "B", type and data as lower-case hex pairs, the CRC-16 as four hex
//            digits, CR LF, then XON (not after ZACK and ZFIN). Plain text, nothing escaped;
//            used for everything the receiver says and for the sender's ZRQINIT and ZFIN.
//   binary   "*" ZDLE "A", then type, data and CRC-16 (high byte first), escaped.
//   binary32 "*" ZDLE "C", then type, data and the complemented CRC-32 (low byte first),
//            escaped. The sender uses it when the receiver's ZRINIT offers CANFC32.
//
// ZFILE, ZSINIT and ZDATA headers are followed by data subpackets: up to 1024 data bytes,
// escaped, then ZDLE and an end letter, then the CRC over the data and the end letter (the
// kind of the header that opened the frame), escaped. The end letter says what follows:
//   ZCRCE 'h'  the frame ends, no answer        ZCRCG 'i'  more data, no answer
//   ZCRCQ 'j'  more data, ZACK wanted           ZCRCW 'k'  the frame ends, ZACK wanted
// and a ZCRCW subpacket is followed by XON.
//
// Escaping keeps flow-control bytes and the escape byte itself off the line: ZDLE (18h), DLE,
// XON, XOFF, CR and the same with bit 7 set go out as ZDLE followed by the byte XOR 40h. On
// reading, ZDLE followed by 'h'..'k' is a subpacket end and any other byte is XORed with 40h
// ('l' and 'm' included). ZDLE has the value of CAN, so five of them in a row, the start of a
// cancel sequence, abort the transfer wherever they come.
//
// A reader finds a header by skipping noise up to a ZPAD; bit 7 does not count on the bytes
// from there to the form letter nor anywhere in a hex header. Time-outs and garbage limits
// keep a dead or noisy line from holding the search for ever.
#include "link/zm_frames.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "link/crc.h"

namespace qv {

namespace {

constexpr int kPadWaitMs = 1000;
constexpr int kPadSilentLimit = 10;
constexpr int kCanFollowMs = 120;
constexpr int kByteWaitMs = 2500;
constexpr int kGarbageLimit = 2048;
constexpr int kCanLimit = 5;

constexpr std::array<bool, 256> make_escape_set() {
  std::array<bool, 256> set{};
  for (std::uint8_t b : {0x0D, 0x10, 0x11, 0x13, 0x18, 0x8D, 0x90, 0x91, 0x93}) set[b] = true;
  return set;
}
constexpr std::array<bool, 256> zmodem_escape_set = make_escape_set();

constexpr char kHexDigits[] = "0123456789abcdef";

template <std::size_t N>
void PutHex(EncodedBytes<N>& out, std::uint8_t b) {
  out.put(static_cast<std::uint8_t>(kHexDigits[b >> 4]));
  out.put(static_cast<std::uint8_t>(kHexDigits[b & 0x0F]));
}

template <std::size_t N>
void PutEscaped(EncodedBytes<N>& out, std::uint8_t b) {
  out.size += EscapeInto(out.bytes.data() + out.size, b);
}

// The next raw byte: when nothing waits, the abort check runs and the read waits up to `ms`.
int ReadRaw(TransferContext& ctx, int ms) {
  int c = ctx.port->ReadChar();
  if (c >= 0) return c;
  if (XferCheckAbort(ctx)) return ctx.status < 0 ? ctx.status : -1;
  return ctx.port->ReadCharTimed(ms);
}

}  // namespace

HeaderData PositionData(std::int32_t position) {
  HeaderData d{};
  put_i32(d, 0, position);
  return d;
}

std::int32_t HeaderPosition(const HeaderData& data) { return get_i32(data, 0); }

bool NeedsEscape(std::uint8_t b) { return zmodem_escape_set[b]; }

std::size_t EscapeInto(std::uint8_t* out, std::uint8_t b) {
  if (!zmodem_escape_set[b]) {
    out[0] = b;
    return 1;
  }
  out[0] = ZDLE;
  out[1] = static_cast<std::uint8_t>(b ^ 0x40);
  return 2;
}

EncodedBytes<kHexHeaderMax> EncodeHexHeader(int type, const HeaderData& data) {
  EncodedBytes<kHexHeaderMax> out;
  out.put(ZPAD);
  out.put(ZPAD);
  out.put(ZDLE);
  out.put(ZHEX);
  const std::uint8_t t = static_cast<std::uint8_t>(type);
  std::uint16_t crc = Crc16Byte(0, t);
  PutHex(out, t);
  for (std::uint8_t b : data) {
    PutHex(out, b);
    crc = Crc16Byte(crc, b);
  }
  PutHex(out, static_cast<std::uint8_t>(crc >> 8));
  PutHex(out, static_cast<std::uint8_t>(crc));
  out.put('\r');
  out.put('\n');
  if (type != ZFIN && type != ZACK) out.put(XON);
  return out;
}

EncodedBytes<kBinaryHeaderMax> EncodeBinaryHeader(int type, const HeaderData& data, bool crc32) {
  EncodedBytes<kBinaryHeaderMax> out;
  out.put(ZPAD);
  out.put(ZDLE);
  out.put(crc32 ? ZBIN32 : ZBIN);
  const std::uint8_t t = static_cast<std::uint8_t>(type);
  PutEscaped(out, t);
  for (std::uint8_t b : data) PutEscaped(out, b);
  if (crc32) {
    std::uint32_t crc = Crc32Byte(0xFFFFFFFFu, t);
    crc = ~Crc32Block(data, crc);
    for (int i = 0; i < 4; ++i) PutEscaped(out, static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    std::uint16_t crc = Crc16Block(data, Crc16Byte(0, t));
    PutEscaped(out, static_cast<std::uint8_t>(crc >> 8));
    PutEscaped(out, static_cast<std::uint8_t>(crc));
  }
  return out;
}

EncodedBytes<kSubpacketMax> EncodeSubpacket(const_byte_span data, std::uint8_t end, bool crc32) {
  EncodedBytes<kSubpacketMax> out;
  std::uint8_t* o = out.bytes.data();
  for (std::uint8_t b : data) {
    // Without a branch: the byte (or ZDLE) and the escaped byte go out, and the second
    // counts only for a byte of the escape set.
    const bool escape = zmodem_escape_set[b];
    o[0] = escape ? ZDLE : b;
    o[1] = static_cast<std::uint8_t>(b ^ 0x40);
    o += 1 + (escape ? 1 : 0);
  }
  out.size = static_cast<std::size_t>(o - out.bytes.data());
  out.put(ZDLE);
  out.put(end);
  if (crc32) {
    std::uint32_t crc = ~Crc32Byte(Crc32Block(data, 0xFFFFFFFFu), end);
    for (int i = 0; i < 4; ++i) PutEscaped(out, static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    std::uint16_t crc = Crc16Byte(Crc16Block(data, 0), end);
    PutEscaped(out, static_cast<std::uint8_t>(crc >> 8));
    PutEscaped(out, static_cast<std::uint8_t>(crc));
  }
  if (end == ZCRCW) out.put(XON);
  return out;
}

int SendHexHeader(TransferContext& ctx, int type, const HeaderData& data) {
  auto frame = EncodeHexHeader(type, data);
  return WriteBufferTimed(ctx, frame.span());
}

int SendBinaryHeader(TransferContext& ctx, int type, const HeaderData& data) {
  auto frame = EncodeBinaryHeader(type, data, (ctx.remote_flags & CANFC32) != 0);
  return WriteBufferTimed(ctx, frame.span());
}

int SendDataSubpacket(TransferContext& ctx, int length, std::uint8_t end) {
  auto packet = EncodeSubpacket(const_byte_span(ctx.buffer.data(), static_cast<std::size_t>(length)),
                                end, (ctx.remote_flags & CANFC32) != 0);
  // One write for the whole subpacket; on the wire it is the same as byte by byte.
  int rc = WriteBytesTimed(ctx, packet.span());
  if (rc < 0) XferMessage(ctx, "Error sending encoded character");
  return rc;
}

int GetPad(TransferContext& ctx) {
  ByteChannel& port = *ctx.port;
  ctx.can_count = 0;
  int silent = 0;
  for (;;) {
    int c = port.ReadChar();
    if (c < 0) {
      if (XferCheckAbort(ctx)) return 0;
      c = port.ReadCharTimed(kPadWaitMs);
    }
    if (c < 0) {
      if (++silent >= (ctx.pad_waits > 0 ? ctx.pad_waits : kPadSilentLimit)) {
        XferMessage(ctx, "GetPad: timeout on ZPAD");
        return 0;
      }
      if (XferCheckAbort(ctx)) return 0;
      continue;
    }
    if (c == ZPAD) return 1;
    if (c == CAN) {
      ++ctx.can_count;
      silent = 0;
      if (ctx.can_count >= kCanLimit) {
        ctx.status = kXferRemoteAbort;
        XferMessage(ctx, "GetPad: Remote end sent 5-CAN");
        XferCleanup(ctx);
        return 0;
      }
      if (XferCheckAbort(ctx)) return 0;
      if (port.ReadCharTimed(kCanFollowMs) == CAN) {
        ++ctx.can_count;
      } else {
        // Five CANs in a row abort; a CAN and another byte are an escape in data (ZDLE has
        // the value of CAN), which a run of escaped bytes repeats without any CAN in a row.
        ++ctx.garbage_count;
        ctx.can_count = 0;
      }
    } else {
      silent = 0;
      ctx.can_count = 0;
      ++ctx.garbage_count;
      if (ctx.garbage_count % 512 == 0 && !ctx.recovering) XferMessage(ctx, "GetPad: incoming garbage");
      if (ctx.garbage_count % 256 == 0 && XferCheckAbort(ctx)) return 0;
    }
    if (ctx.garbage_count >= kGarbageLimit && !ctx.recovering) {
      XferMessage(ctx, "GetPad: Exceeded garbage count");
      return 0;
    }
  }
}

int ReadHeaderChar(TransferContext& ctx) {
  for (;;) {
    int c = ReadRaw(ctx, kByteWaitMs);
    if (c < 0) return c;
    c &= 0x7F;
    if (c != XON && c != XOFF) return c;
  }
}

int GetHeaderType(TransferContext& ctx) {
  for (;;) {
    int c = ReadHeaderChar(ctx);
    if (c == ZPAD) continue;
    if (c == ZDLE) c = ReadHeaderChar(ctx);
    else if (c >= 0) {
      ++ctx.garbage_count;
      return 0;
    }
    if (c < 0) XferMessage(ctx, "GetHeaderType: error char %d", c);
    return c;
  }
}

int ReadHexByte(TransferContext& ctx) {
  int value = 0;
  for (int i = 0; i < 2; ++i) {
    int c = ReadHeaderChar(ctx);
    if (c < 0) return c;
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return -1;
    value = value * 16 + digit;
  }
  return value;
}

int ReadHexFrameHeaderData(TransferContext& ctx) {
  std::array<std::uint8_t, 7> bytes{};
  for (auto& b : bytes) {
    int v = ReadHexByte(ctx);
    if (v < 0) return v;
    b = static_cast<std::uint8_t>(v);
  }
  for (int i = 0; i < 4; ++i) ctx.header[i] = bytes[1 + i];
  if (Crc16Block(bytes, 0) != 0) {
    XferMessage(ctx, "ReadHexFrameHeaderData: bad CRC-16");
    return -1;
  }
  // The line end of a hex header, as far as it has come: anything else in its place makes the
  // header suspect. That byte is left where it is, as it may be the pad of a header that
  // follows at once (a binary header has only one). What follows a whole line end (LF, and
  // the XON behind it) is the next frame's and is not looked at.
  bool line_ended = false;
  for (int i = 0; i < 5; ++i) {
    const_byte_span waiting = ctx.port->Waiting();
    int c = waiting.empty() ? ctx.port->ReadChar() : waiting[0];
    if (c < 0) break;
    c &= 0x7F;
    if (line_ended && c != XON) break;
    if (c != '\r' && c != '\n' && c != XON) return -1;
    if (!waiting.empty()) ctx.port->Skip(1);
    if (line_ended) break;
    line_ended = c == '\n';
  }
  return bytes[0];
}

namespace {

template <std::size_t N>
int ReadBinaryBytes(TransferContext& ctx, std::array<std::uint8_t, N>& bytes) {
  for (auto& b : bytes) {
    int v = ReadByte(ctx);
    if (v < 0) return v;
    if (v > 0xFF) return -1;  // a subpacket end has no place in a header
    b = static_cast<std::uint8_t>(v);
  }
  for (int i = 0; i < 4; ++i) ctx.header[i] = bytes[1 + i];
  return 0;
}

}  // namespace

int ReadBinaryHeaderData(TransferContext& ctx) {
  std::array<std::uint8_t, 7> bytes{};
  if (int rc = ReadBinaryBytes(ctx, bytes); rc < 0) return rc;
  if (Crc16Block(bytes, 0) != 0) {
    XferMessage(ctx, "ReadBinaryHeaderData: bad CRC-16");
    return -1;
  }
  return bytes[0];
}

int ReadBinaryHeaderData32(TransferContext& ctx) {
  std::array<std::uint8_t, 9> bytes{};
  if (int rc = ReadBinaryBytes(ctx, bytes); rc < 0) return rc;
  if (Crc32Block(bytes, 0xFFFFFFFFu) != crc32_residue) {
    XferMessage(ctx, "ReadBinaryHeaderData: bad CRC-32");
    return -1;
  }
  return bytes[0];
}

int ReadFrameHeader(TransferContext& ctx, bool return_on_error) {
  for (;;) {
    ctx.garbage_count = 0;
    int result;
    for (;;) {
      if (!GetPad(ctx)) {
        ctx.header_format = kNoHeaderStart;
        if (ctx.status < 0) return ctx.status;
        result = kNoHeaderStart;
        break;
      }
      int letter = GetHeaderType(ctx);
      ctx.header_format = static_cast<std::int16_t>(letter);
      if (letter == ZBIN) {
        result = ReadBinaryHeaderData(ctx);
      } else if (letter == ZHEX) {
        result = ReadHexFrameHeaderData(ctx);
      } else if (letter == ZBIN32) {
        result = ReadBinaryHeaderData32(ctx);
      } else if (letter == 0 || (letter > 0 && ctx.recovering)) {
        // Pads followed by something else: noise, or (while data sent before our position
        // request still comes) data. Search on, counting it as garbage.
        if (ctx.garbage_count < kGarbageLimit || ctx.recovering) continue;
        XferMessage(ctx, "GetPad: Exceeded garbage count");
        result = -1;
      } else if (letter < 0) {
        result = letter;
      } else {
        if (letter >= 0x20 && letter <= 0x7E)
          XferMessage(ctx, "ReadFrameHeader: Header Type %c", letter);
        else
          XferMessage(ctx, "ReadFrameHeader: Header Type <%d>", letter);
        result = -1;
      }
      break;
    }
    if (result >= 0) {
      ctx.heard = true;
      return result;
    }
    XferMessage(ctx, "ReadFrameHeader: Frame type %d", result);
    if (ctx.status < 0) return ctx.status;
    // While recovering, the receiver itself decides what a failed search costs.
    if (ctx.recovering) return result;
    if (CountError(ctx)) return ctx.status;
    if (return_on_error) return result;
  }
}

int ReadByte(TransferContext& ctx) {
  ctx.can_count = 0;
  int c = ReadRaw(ctx, kByteWaitMs);
  if (c < 0 || c != ZDLE) return c;
  ctx.can_count = 1;
  for (;;) {
    c = ReadRaw(ctx, kByteWaitMs);
    if (c < 0) return c;
    if (c == CAN) {
      if (++ctx.can_count >= kCanLimit) {
        ctx.status = kXferRemoteAbort;
        XferMessage(ctx, "ReadByte: Remote end sent 5-CAN");
        return ctx.status;
      }
      continue;
    }
    if (c >= ZCRCE && c <= ZCRCW) return 0x100 | c;
    return c ^ 0x40;
  }
}

int ReadCrc16(TransferContext& ctx, std::uint8_t end) {
  int hi = ReadByte(ctx);
  if (hi < 0) return hi;
  int lo = ReadByte(ctx);
  if (lo < 0) return lo;
  std::uint16_t crc = Crc16Byte(
      Crc16Block(const_byte_span(ctx.buffer.data(), static_cast<std::size_t>(ctx.data_length)), 0), end);
  return (hi == (crc >> 8) && lo == (crc & 0xFF)) ? 0 : -1;
}

int ReadCrc32(TransferContext& ctx, std::uint8_t end) {
  std::uint32_t crc = Crc32Byte(
      Crc32Block(const_byte_span(ctx.buffer.data(), static_cast<std::size_t>(ctx.data_length)), 0xFFFFFFFFu),
      end);
  for (int i = 0; i < 4; ++i) {
    int b = ReadByte(ctx);
    if (b < 0) return b;
    if (b > 0xFF) return -1;
    crc = Crc32Byte(crc, static_cast<std::uint8_t>(b));
  }
  if (crc == crc32_residue) {
    XferMessage(ctx, "ReadCrc32:  good CRC-32");
    return 0;
  }
  XferMessage(ctx, "ReadCrc32: bad CRC-32");
  return -1;
}

int ReadDataSubpacket(TransferContext& ctx) {
  ctx.data_length = 0;
  for (;;) {
    // Plain data bytes that already wait go into the buffer as one run: the same as a
    // ReadByte for each, which would neither wait nor look at the keyboard for them.
    const_byte_span waiting = ctx.port->Waiting();
    const std::size_t room = static_cast<std::size_t>(kXferBufferSize - ctx.data_length);
    const std::size_t limit = waiting.size() < room ? waiting.size() : room;
    const void* zdle = limit > 0 ? std::memchr(waiting.data(), ZDLE, limit) : nullptr;
    const std::size_t run =
        zdle == nullptr ? limit : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zdle) - waiting.data());
    if (run > 0) {
      std::copy_n(waiting.begin(), run, ctx.buffer.begin() + ctx.data_length);
      ctx.data_length = static_cast<std::int16_t>(ctx.data_length + static_cast<std::int16_t>(run));
      ctx.port->Skip(run);
      ctx.can_count = 0;
    }
    int c = ReadByte(ctx);
    if (c < 0) return c;
    if (c > 0xFF) {
      std::uint8_t end = static_cast<std::uint8_t>(c & 0xFF);
      int rc = ctx.header_format == ZBIN32 ? ReadCrc32(ctx, end) : ReadCrc16(ctx, end);
      if (rc < 0) return rc;
      return end;
    }
    if (ctx.data_length >= kXferBufferSize) return kSubpacketTooLong;
    ctx.buffer[static_cast<std::size_t>(ctx.data_length++)] = static_cast<std::uint8_t>(c);
  }
}

}  // namespace qv
