#include "link/transfer_context.h"

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <optional>

#include "common/tick_clock.h"
#include "link/transfer_hooks.h"

namespace qv {

namespace {

constexpr int kAbortWhileWriting = -16;
// A receiver held by XOFF this long takes it for noise: ZMODEM escapes XON and XOFF in what
// it sends, so a line error can turn a data byte into an XOFF, and the sender, streaming,
// sends no XON before the end of its frame. The receiver's words are a few bytes, which a
// peer that truly asked for the hold has room for.
constexpr std::uint32_t kXoffNoiseTicks = 18;

struct WriteLimits {
  std::int32_t allowance_ms;
  std::int16_t fail_code;
  const char* note;        // "%d ..." with the seconds left
  int abort_result;        // 0: return the status
  bool check_first;
  bool check_abort;
};

constexpr WriteLimits kCharLimits{30000, kXferCharTimeout, "%d sec left to WriteChar", 0, false, true};
constexpr WriteLimits kBufferLimits{60000, kXferBufferTimeout, "%d sec to complete WriteBuffer",
                                    kAbortWhileWriting, true, true};
// The cancel sequence goes out during clean-up, after the operator may already have said
// abort; it must neither ask again nor hold the end of a failed transfer for long.
constexpr WriteLimits kCancelLimits{5000, 0, nullptr, kAbortWhileWriting, false, false};

int AbortResult(const TransferContext& ctx, const WriteLimits& limits) {
  return limits.abort_result != 0 ? limits.abort_result : ctx.status;
}

// Writes all of `bytes`, waiting for room between tries, within the allowance of `limits`.
int WriteTimed(TransferContext& ctx, const_byte_span bytes, const WriteLimits& limits) {
  if (ctx.cleaned_up && limits.check_abort) return ctx.status < 0 ? ctx.status : kAbortWhileWriting;
  ByteChannel& port = *ctx.port;
  if (limits.check_first && XferCheckAbort(ctx)) return AbortResult(ctx, limits);
  const int remembered = port.LastStatus();
  // The clock is read once a try has failed: a write that goes through at once needs none.
  std::optional<std::uint32_t> start;
  std::optional<std::uint32_t> held_since;
  std::uint32_t noted_at = 0;
  std::int32_t total = 0;
  for (;;) {
    int rc = port.WriteBuffer(bytes);
    std::int32_t queued = port.LastCount();
    if (queued < 0) queued = 0;
    if (static_cast<std::size_t>(queued) > bytes.size()) queued = static_cast<std::int32_t>(bytes.size());
    total += queued;
    bytes = bytes.subspan(static_cast<std::size_t>(queued));
    port.SetLastCount(total);
    if (bytes.empty() && rc >= 0) return 0;
    std::uint32_t now = port.Ticks();
    if (!start) start = noted_at = now;
    std::int32_t left = limits.allowance_ms -
                        kMsPerTick * static_cast<std::int32_t>(ticks_between(*start, now));
    if (left < 0) left = 0;
    if (rc == kHeldByXoff && !ctx.sending) {
      if (!held_since) held_since = now;
      if (ticks_between(*held_since, now) >= kXoffNoiseTicks) {
        port.ReleaseXoffHold();
        held_since.reset();
      }
    }
    if (rc == kTxFull || rc == kHeldByXoff) {
      if (left == 0) {
        if (limits.fail_code != 0) {
          XferMessage(ctx, "Timeout error sending buffer");
          ctx.status = limits.fail_code;
        }
        return rc;
      }
      port.SetLastStatus(remembered);
    } else if (rc < 0) {
      if (limits.fail_code != 0) {
        XferMessage(ctx, "Error %d sending buffer", rc);
        ctx.status = limits.fail_code;
      }
      return rc;
    }
    if (bytes.empty()) return 0;
    if (limits.check_abort && XferCheckAbort(ctx)) return AbortResult(ctx, limits);
    port.WaitForRoom(bytes.size());
    now = port.Ticks();
    if (limits.note != nullptr && now != noted_at) {
      noted_at = now;
      left = limits.allowance_ms - kMsPerTick * static_cast<std::int32_t>(ticks_between(*start, now));
      if (left > 0 && (left / kMsPerTick) % 90 == 17) XferMessage(ctx, limits.note, left / 1000);
    }
  }
}

}  // namespace

void XferMessage(TransferContext& ctx, const char* format, ...) {
  if (!ctx.message_routine) return;
  char text[kXferMessageMax + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  std::size_t len = static_cast<std::size_t>(n) < kXferMessageMax ? static_cast<std::size_t>(n) : kXferMessageMax;
  ctx.message_routine(std::string_view(text, len));
}

int XferCheckAbort(TransferContext& ctx) {
  if (ctx.cleaned_up) return 1;
  if (ctx.idle_routine) ctx.idle_routine(ctx);
  if (ctx.port != nullptr && ctx.port->HungUp()) {
    // A line that hung up is a carrier lost for good: no time-out needs to tell.
    ctx.status = ctx.sending ? kXferCharTimeout : kXferCarrierLost;
    XferMessage(ctx, "The line hung up");
    XferCleanup(ctx);
    return 1;
  }
  while (TransferKeyWaiting()) {
    int key = TransferReadKey();
    if (key == ctx.abort_key && TransferConfirmAbort() == 1) {
      ctx.status = kXferUserAbort;
      XferMessage(ctx, "User hit abort key");
      XferCleanup(ctx);
      return 1;
    }
  }
  return 0;
}

int XferSetup(TransferContext& ctx) {
  ctx.status = 0;
  ctx.error_count = 0;
  ctx.file.Close();
  ctx.block_number = 1;
  ctx.position = -1;
  ctx.cleaned_up = false;
  ctx.buffer.fill(0);
  ctx.buffer_ready = true;
  ctx.port->SetLastStatus(0);
  return XferCheckAbort(ctx) ? 0 : 1;
}

int XferOpenFile(TransferContext& ctx) {
  // A name longer than the other end's name buffer is never sent cut short; the name that
  // goes is the one without its path, whatever the path's length.
  bool ok = ctx.sending ? StripPath(ctx.file_name).size() <= kXferNameMax && ctx.file.OpenForReading(ctx.file_name)
                        : ctx.file.CreateFor(ctx.file_name);
  // Positions on the wire are 32-bit.
  if (ok && ctx.file.size() > std::numeric_limits<std::int32_t>::max()) {
    ctx.file.Close();
    ok = false;
  }
  XferMessage(ctx, "Opening file %s", ctx.file_name.c_str());
  if (!ok) {
    ctx.status = kXferOpenFailed;
    XferMessage(ctx, "Failed to open file");
    XferCleanup(ctx);
    return 0;
  }
  ctx.position = 0;
  if (ctx.sending) ctx.file_length = static_cast<std::int32_t>(ctx.file.size());
  return XferCheckAbort(ctx) ? 0 : 1;
}

void XferCleanup(TransferContext& ctx) {
  if (ctx.cleaned_up) return;
  ctx.cleaned_up = true;
  ctx.file.Close();
  if (ctx.status != 0 && ctx.port != nullptr && !ctx.port->HungUp()) {
    if (ctx.buffer_ready) WriteTimed(ctx, cancel_sequence, kCancelLimits);
    ctx.port->WaitTicks(18);
    ctx.port->DrainInput();
  }
  ctx.buffer_ready = false;
}

int WriteBufferTimed(TransferContext& ctx, const_byte_span bytes) {
  if (bytes.empty()) return 0;
  return WriteTimed(ctx, bytes, kBufferLimits);
}

int WriteBytesTimed(TransferContext& ctx, const_byte_span bytes) {
  if (bytes.empty()) return 0;
  return WriteTimed(ctx, bytes, kCharLimits);
}

int CountError(TransferContext& ctx) {
  if (++ctx.error_count > kXferErrorLimit) {
    ctx.status = kXferTooManyErrors;
    return 1;
  }
  return 0;
}

void CountGood(TransferContext& ctx) {
  if (ctx.error_count > 0) --ctx.error_count;
}

}  // namespace qv
