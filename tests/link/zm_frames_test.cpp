#include "link/zm_frames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/link/memory_line.h"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes Of(const_byte_span s) { return Bytes(s.begin(), s.end()); }

TEST(ZmFrames, GoldenHexHeaders) {
  struct Case {
    int type;
    HeaderData data;
    std::string wire;
  };
  const Case cases[] = {
      {ZRQINIT, {0, 0, 0, 0}, "**\x18" "B00000000000000\r\n\x11"},
      {ZRINIT, {0, 0, 0, 0x27}, "**\x18" "B0100000027fed4\r\n\x11"},
      {ZRPOS, PositionData(0x1234), "**\x18" "B09341200006367\r\n\x11"},
      {ZFIN, {0, 0, 0, 0}, "**\x18" "B0800000000022d\r\n"},
      {ZACK, PositionData(0x400), "**\x18" "B03000400003212\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Of(EncodeHexHeader(c.type, c.data).span()), B(c.wire)) << c.type;
}

TEST(ZmFrames, GoldenBinaryHeaders) {
  // Type, data and CRC are escaped; the CRC-32 goes complemented, low byte first.
  EXPECT_EQ(Of(EncodeBinaryHeader(ZDATA, {0x0D, 0x18, 0x11, 0x00}, true).span()),
            (Bytes{'*', 0x18, 'C', 0x0A, 0x18, 0x4D, 0x18, 0x58, 0x18, 0x51, 0x00, 0xB9, 0xE6, 0x14, 0x3F}));
  EXPECT_EQ(Of(EncodeBinaryHeader(ZFILE, {0, 0, 0, 0}, false).span()),
            (Bytes{'*', 0x18, 'A', 0x04, 0, 0, 0, 0, 0x89, 0x06}));
}

TEST(ZmFrames, GoldenSubpacket) {
  // CR in the data and the XOFF-valued CRC byte both go out escaped; ZCRCW adds an XON.
  const std::uint8_t data[] = {'a', 'b', '\r'};
  EXPECT_EQ(Of(EncodeSubpacket(data, ZCRCE, true).span()),
            (Bytes{'a', 'b', 0x18, 0x4D, 0x18, 'h', 0x18, 0x53, 0xC7, 0x4A, 0x1F}));
  EXPECT_EQ(Of(EncodeSubpacket({}, ZCRCW, false).span()).back(), XON);
}

// A context reading from end a of a line that the test feeds through end b.
class FrameReader : public ::testing::Test {
 protected:
  FrameReader() {
    ctx.port = &line.a();
    ctx.buffer_ready = true;
    ctx.message_routine = [this](std::string_view m) { messages.emplace_back(m); };
  }
  void Feed(const Bytes& bytes) { ASSERT_EQ(line.b().WriteBuffer(bytes), 0); }

  testing::MemoryLine line{25, 1 << 16};
  TransferContext ctx;
  std::vector<std::string> messages;
};

TEST_F(FrameReader, EveryByteValueSurvivesEscaping) {
  for (bool crc32 : {false, true}) {
    Bytes data(1024);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    auto packet = EncodeSubpacket(data, ZCRCG, crc32);
    // Nothing of the escape set is left raw on the line.
    for (std::size_t i = 0; i + 4 < packet.size; ++i) {
      std::uint8_t b = packet.bytes[i];
      if (b == ZDLE) {
        ++i;
        continue;
      }
      EXPECT_FALSE(NeedsEscape(b)) << int(b);
    }
    Feed(Of(packet.span()));
    ctx.header_format = crc32 ? ZBIN32 : ZBIN;
    EXPECT_EQ(ReadDataSubpacket(ctx), ZCRCG);
    ASSERT_EQ(ctx.data_length, 1024);
    EXPECT_EQ(Bytes(ctx.buffer.begin(), ctx.buffer.end()), data);
  }
}

TEST_F(FrameReader, SubpacketWithBadCrcOrTooLong) {
  Bytes data(10, 'x');
  auto good = Of(EncodeSubpacket(data, ZCRCE, true).span());
  good[3] ^= 1;
  Feed(good);
  ctx.header_format = ZBIN32;
  EXPECT_EQ(ReadDataSubpacket(ctx), -1);

  Feed(Of(EncodeSubpacket(Bytes(1024, 'y'), ZCRCE, true).span()));
  EXPECT_EQ(ReadDataSubpacket(ctx), ZCRCE);
  Feed(Bytes(1025, 'z'));
  EXPECT_EQ(ReadDataSubpacket(ctx), kSubpacketTooLong);
}

TEST_F(FrameReader, ZdleDecodesByPlainXor) {
  Feed({0x18, 'l', 0x18, 'm', 0x18, 0x4D, 0x18, 'k'});
  EXPECT_EQ(ReadByte(ctx), 0x2C);
  EXPECT_EQ(ReadByte(ctx), 0x2D);
  EXPECT_EQ(ReadByte(ctx), 0x0D);
  EXPECT_EQ(ReadByte(ctx), 0x100 | ZCRCW);
}

TEST_F(FrameReader, FourCansDoNotAbortFiveDo) {
  Feed({0x18, 0x18, 0x18, 0x18, 'A'});
  EXPECT_EQ(ReadByte(ctx), 'A' ^ 0x40);
  EXPECT_EQ(ctx.status, 0);
  Feed({0x18, 0x18, 0x18, 0x18, 0x18});
  EXPECT_EQ(ReadByte(ctx), kXferRemoteAbort);
  EXPECT_EQ(ctx.status, kXferRemoteAbort);
}

struct HeaderCase {
  const char* what;
  Bytes wire;
  int result;       // what ReadFrameHeader (return on error) gives
  int errors;       // errors counted
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.what << ": " << c.wire.size() << " bytes"; }

class HeaderReading : public FrameReader, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderReading, Reads) {
  const auto& c = GetParam();
  Feed(c.wire);
  EXPECT_EQ(ReadFrameHeader(ctx, true), c.result);
  EXPECT_EQ(ctx.error_count, c.errors);
}

Bytes Hex(int type, HeaderData d) { return Of(EncodeHexHeader(type, d).span()); }

Bytes HighBits(Bytes b) {
  for (std::size_t i = 1; i < b.size(); ++i) b[i] |= 0x80;  // the first ZPAD stays as it is
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    ZmFrames, HeaderReading,
    ::testing::Values(
        HeaderCase{"hex", Hex(ZRPOS, PositionData(77)), ZRPOS, 0},
        HeaderCase{"noise first", Cat(B("rz\r\x01\x02*x"), Hex(ZFIN, {})), ZFIN, 0},
        HeaderCase{"bit 7 set in a hex header", HighBits(Hex(ZRINIT, {0, 0, 0, 0x27})), ZRINIT, 0},
        HeaderCase{"capital hex digits", B("**\x18" "B0100000027FED4\r\n"), -1, 1},
        HeaderCase{"hex header run into the next", Cat(B("**\x18" "B0800000000022d*"), B("*")), -1, 1},
        HeaderCase{"bad hex CRC", B("**\x18" "B0800000000022e\r\n"), -1, 1},
        HeaderCase{"binary 16", Of(EncodeBinaryHeader(ZDATA, PositionData(5), false).span()), ZDATA, 0},
        HeaderCase{"binary 32", Of(EncodeBinaryHeader(ZEOF, PositionData(1 << 20), true).span()), ZEOF, 0},
        HeaderCase{"unknown form letter", B("*\x18Zxxxx"), -1, 1},
        HeaderCase{"silence", Bytes{}, -8, 1}),
    [](const auto& info) {
      std::string n;
      for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

// A sender's ZFILE can follow its ZRQINIT on the line at once: the hex header without its line
// end is refused, and the binary header behind it, which has a single pad, is still read.
TEST_F(FrameReader, AHeaderRightBehindARefusedHexHeaderIsStillRead) {
  auto hex = EncodeHexHeader(ZRQINIT, {});
  Feed(Cat(Bytes(hex.bytes.begin(), hex.bytes.begin() + 18), Of(EncodeBinaryHeader(ZFILE, {}, true).span())));
  EXPECT_EQ(ReadFrameHeader(ctx, true), -1);
  EXPECT_EQ(ReadFrameHeader(ctx, true), ZFILE);
  EXPECT_EQ(ctx.error_count, 1);
}

// A receiver often says two things at once (ZRINIT, then ZRPOS): a hex header whose line end
// came whole is good whatever follows it.
TEST_F(FrameReader, HexHeadersBackToBackAreEachRead) {
  Feed(Cat(Cat(Hex(ZRINIT, {0, 0, 0, 0x27}), Hex(ZRPOS, PositionData(9))), Hex(ZACK, PositionData(7))));
  EXPECT_EQ(ReadFrameHeader(ctx, true), ZRINIT);
  EXPECT_EQ(ReadFrameHeader(ctx, true), ZRPOS);
  EXPECT_EQ(HeaderPosition(ctx.header), 9);
  EXPECT_EQ(ReadFrameHeader(ctx, true), ZACK);
  EXPECT_EQ(HeaderPosition(ctx.header), 7);
  EXPECT_EQ(ctx.error_count, 0);
}

TEST_F(FrameReader, HeaderDataAndFormAreKept) {
  Feed(Of(EncodeBinaryHeader(ZDATA, PositionData(0x01020304), true).span()));
  EXPECT_EQ(ReadFrameHeader(ctx, true), ZDATA);
  EXPECT_EQ(HeaderPosition(ctx.header), 0x01020304);
  EXPECT_EQ(ctx.header_format, ZBIN32);
}

// Escaped bytes one after another (ZDLE, the byte, ZDLE, the byte ...) are data, not CANs in a
// row: skipping them while looking for a header never aborts.
TEST_F(FrameReader, ARunOfEscapedBytesIsNotACancel) {
  Bytes run;
  for (int i = 0; i < 12; ++i) run.insert(run.end(), {ZDLE, 'X'});
  Feed(Cat(run, Hex(ZFIN, {})));
  EXPECT_EQ(ReadFrameHeader(ctx, true), ZFIN);
  EXPECT_EQ(ctx.status, 0);
}

TEST_F(FrameReader, FiveCansWhileLookingForAHeaderAbort) {
  Feed({'x', 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18});
  EXPECT_EQ(ReadFrameHeader(ctx, false), kXferRemoteAbort);
  EXPECT_TRUE(ctx.cleaned_up);
}

TEST_F(FrameReader, GarbageLimitEndsTheSearch) {
  Feed(Bytes(2100, 'g'));
  EXPECT_EQ(ReadFrameHeader(ctx, true), -8);
  EXPECT_NE(std::find(messages.begin(), messages.end(), "GetPad: Exceeded garbage count"), messages.end());
}

// A line held by an XOFF that never ends, on a clock that moves a tick per wait.
class HeldLine final : public ByteChannel {
 public:
  int ReadChar() override { return kNoByte; }
  int ReadCharTimed(std::int32_t) override { return kNoByte; }
  std::int32_t RxUsed() override { return 0; }
  void DrainInput() override {}
  int WriteChar(std::uint8_t) override { return held ? kHeldByXoff : 0; }
  int WriteBuffer(const_byte_span bytes) override {
    count_ = held ? 0 : static_cast<std::int32_t>(bytes.size());
    return held ? kHeldByXoff : 0;
  }
  void ReleaseXoffHold() override {
    held = false;
    released_at = ticks;
  }
  int LastStatus() const override { return 0; }
  void SetLastStatus(int) override {}
  std::int32_t LastCount() const override { return count_; }
  void SetLastCount(std::int32_t n) override { count_ = n; }
  int CarrierDetect() override { return 0x80; }
  void WaitTicks(int n) override { ticks += static_cast<std::uint32_t>(n); }
  void WaitForRoom(std::size_t) override { ++ticks; }
  std::uint32_t Ticks() override { return ticks; }

  bool held = true;
  std::uint32_t ticks = 0;
  std::uint32_t released_at = 0;

 private:
  std::int32_t count_ = 0;
};

// Noise can make an XOFF of a data byte, and a streaming sender sends no XON before its frame
// ends: a receiver held that long lets its few bytes go after a second. A sender keeps to the
// hold its peer asked for, up to its write time-out.
TEST(TimedWrites, AReceiverHeldByXoffForASecondSpeaksAnyway) {
  for (bool sending : {false, true}) {
    SCOPED_TRACE(sending);
    HeldLine held;
    TransferContext ctx;
    ctx.port = &held;
    ctx.buffer_ready = true;
    ctx.sending = sending;
    int rc = SendHexHeader(ctx, ZRPOS, PositionData(1024));
    if (!sending) {
      EXPECT_EQ(rc, 0);
      EXPECT_GE(held.released_at, 18u);
      EXPECT_LE(held.released_at, 20u);
    } else {
      EXPECT_EQ(rc, kHeldByXoff);
      EXPECT_EQ(ctx.status, kXferBufferTimeout);
      EXPECT_TRUE(held.held);
    }
  }
}

}  // namespace
}  // namespace qv
