// The line as the transfer engine sees it: the serial kit's byte operations with their codes,
// the clock ticks that pace retries, and carrier detect. The program's transfers run on a kit
// port through an adapter; tests run the engine on in-memory pipes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"

namespace qv {

// Kit codes the engine relies on.
inline constexpr int kNoByte = -8;         // nothing to read
inline constexpr int kTxFull = -9;         // transmit buffer full, try again
inline constexpr int kHeldByXoff = -36;    // the other side sent XOFF, try again

// A clock tick in milliseconds, as the engine's waits and allowances count it.
inline constexpr std::int32_t kMsPerTick = 55;

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;

  // The next received byte (0..255), or kNoByte when none waits. Never waits.
  virtual int ReadChar() = 0;
  // The next received byte, waiting up to `ms` milliseconds; kNoByte when none came.
  virtual int ReadCharTimed(std::int32_t ms) = 0;
  // Received bytes waiting to be read.
  virtual std::int32_t RxUsed() = 0;
  // Drops every received byte that waits.
  virtual void DrainInput() = 0;
  // Received bytes that already wait, in order, to be looked at and then taken with Skip (the
  // same as a ReadChar for each); valid until the next call on the channel. A line that cannot
  // show them so shows none, and its bytes are read one at a time.
  virtual const_byte_span Waiting() { return {}; }
  virtual void Skip(std::size_t n) {
    for (; n > 0; --n) ReadChar();
  }

  // Queues one byte: 0, kTxFull or kHeldByXoff when it cannot be queued yet, or another
  // negative kit code.
  virtual int WriteChar(std::uint8_t b) = 0;
  // Queues bytes: 0 when all were queued; kTxFull or kHeldByXoff when only LastCount() were;
  // another negative kit code on failure. Sets LastCount() to the bytes queued by this call.
  virtual int WriteBuffer(const_byte_span bytes) = 0;

  // Lets writes go out again although the other end's XOFF still holds them (a line that
  // has no such hold ignores it).
  virtual void ReleaseXoffHold() {}

  virtual int LastStatus() const = 0;
  virtual void SetLastStatus(int code) = 0;
  virtual std::int32_t LastCount() const = 0;
  virtual void SetLastCount(std::int32_t n) = 0;

  // 80h while carrier detect is high, 0 while it is low, negative when it cannot be read.
  virtual int CarrierDetect() = 0;
  // The line is gone for good (the device hung up): nothing will pass on it again.
  virtual bool HungUp() { return false; }

  // Returns after the clock has ticked n times (about 55 ms each).
  virtual void WaitTicks(int n) = 0;
  // Returns when the line may take `wanted` bytes more, or after at most one tick. Timed
  // writes call it between tries so that they neither spin nor sleep past the moment room
  // appears.
  virtual void WaitForRoom(std::size_t wanted) {
    (void)wanted;
    WaitTicks(1);
  }
  // The tick count now, for the allowance of timed writes.
  virtual std::uint32_t Ticks() = 0;
};

}  // namespace qv
