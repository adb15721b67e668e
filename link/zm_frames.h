// ZMODEM frames: headers and data subpackets, how they are written and how they are found
// and checked in what comes in. The wire format is explained at the top of zm_frames.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "link/transfer_context.h"

namespace qv {

inline constexpr std::uint8_t ZPAD = '*';
inline constexpr std::uint8_t ZDLE = 0x18;
inline constexpr std::uint8_t CAN = 0x18;
inline constexpr std::uint8_t ZBIN = 'A';
inline constexpr std::uint8_t ZHEX = 'B';
inline constexpr std::uint8_t ZBIN32 = 'C';
inline constexpr std::uint8_t ZCRCE = 'h';
inline constexpr std::uint8_t ZCRCG = 'i';
inline constexpr std::uint8_t ZCRCQ = 'j';
inline constexpr std::uint8_t ZCRCW = 'k';
inline constexpr std::uint8_t XON = 0x11;
inline constexpr std::uint8_t XOFF = 0x13;

// Frame types.
inline constexpr int ZRQINIT = 0;
inline constexpr int ZRINIT = 1;
inline constexpr int ZSINIT = 2;
inline constexpr int ZACK = 3;
inline constexpr int ZFILE = 4;
inline constexpr int ZSKIP = 5;
inline constexpr int ZNAK = 6;
inline constexpr int ZABORT = 7;
inline constexpr int ZFIN = 8;
inline constexpr int ZRPOS = 9;
inline constexpr int ZDATA = 10;
inline constexpr int ZEOF = 11;

// Receiver capabilities in ZF0 of ZRINIT.
inline constexpr std::uint8_t CANFDX = 0x01;
inline constexpr std::uint8_t CANOVIO = 0x02;
inline constexpr std::uint8_t CANBRK = 0x04;
inline constexpr std::uint8_t CANFC32 = 0x20;

inline constexpr int kSubpacketTooLong = -31;
// What ReadFrameHeader gives when no header start came (silence, or the garbage limit).
inline constexpr int kNoHeaderStart = -8;

using HeaderData = std::array<std::uint8_t, 4>;

// ZP0..ZP3 holding a position or size, low byte first.
HeaderData PositionData(std::int32_t position);
std::int32_t HeaderPosition(const HeaderData& data);

// A run of encoded bytes of bounded size.
template <std::size_t N>
struct EncodedBytes {
  std::array<std::uint8_t, N> bytes;  // only the first `size` are ever read
  std::size_t size = 0;
  void put(std::uint8_t b) { bytes[size++] = b; }
  const_byte_span span() const { return const_byte_span(bytes.data(), size); }
};

inline constexpr std::size_t kHexHeaderMax = 4 + 14 + 4 + 3;
inline constexpr std::size_t kBinaryHeaderMax = 3 + 2 * (5 + 4);
inline constexpr std::size_t kSubpacketMax = 2 * kXferBufferSize + 2 + 2 * 4 + 1;

// True for the bytes that go out as ZDLE and the byte XOR 40h.
bool NeedsEscape(std::uint8_t b);
// Puts b, or ZDLE and b XOR 40h, at out; the count of bytes put.
std::size_t EscapeInto(std::uint8_t* out, std::uint8_t b);

EncodedBytes<kHexHeaderMax> EncodeHexHeader(int type, const HeaderData& data);
EncodedBytes<kBinaryHeaderMax> EncodeBinaryHeader(int type, const HeaderData& data, bool crc32);
EncodedBytes<kSubpacketMax> EncodeSubpacket(const_byte_span data, std::uint8_t end, bool crc32);

// Writing, through the timed writes of the context.
int SendHexHeader(TransferContext& ctx, int type, const HeaderData& data);
int SendBinaryHeader(TransferContext& ctx, int type, const HeaderData& data);
int SendDataSubpacket(TransferContext& ctx, int length, std::uint8_t end);

// Reading. ReadFrameHeader returns the frame type of the next good header, or a negative value
// (with return_on_error) for a bad one; it stops with the status when the transfer fails.
// ReadDataSubpacket returns the end letter, -1 for a bad CRC, kSubpacketTooLong, or a negative
// read result; the data land in the context's buffer and data_length.
int ReadFrameHeader(TransferContext& ctx, bool return_on_error);
int ReadDataSubpacket(TransferContext& ctx);

// Inner steps, reachable for tests.
int GetPad(TransferContext& ctx);
int GetHeaderType(TransferContext& ctx);
int ReadHeaderChar(TransferContext& ctx);
int ReadHexByte(TransferContext& ctx);
int ReadHexFrameHeaderData(TransferContext& ctx);
int ReadBinaryHeaderData(TransferContext& ctx);
int ReadBinaryHeaderData32(TransferContext& ctx);
int ReadByte(TransferContext& ctx);
int ReadCrc16(TransferContext& ctx, std::uint8_t end);
int ReadCrc32(TransferContext& ctx, std::uint8_t end);

}  // namespace qv
