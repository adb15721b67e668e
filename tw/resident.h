// The resident core of tw: the five hooks (INT 9, 1Ch, 28h, 13h, 16h), the activation that
// does the DOS work of a job, and the routines the jobs and the error prompt share. Every
// handler finds its copy's data through CS; nothing of it lives outside simulated memory.
//
// The hooks only set flags, count and move key words. An activation starts from the tick
// when DOS is free (InDOS 0, no critical error in progress) or from DOS's idle call while it
// waits for console input (InDOS 1), never while a disk call runs and never nested; it runs
// on `my_stack` with tw's own PSP, DTA and break and critical-error handlers.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"
#include "tw/tw_data.h"

namespace qv::tw {

// The copy whose handler is running.
inline TwData this_copy(pc::Machine& m) { return TwData(m.memory(), m.regs().cs); }

// Binds every handler of the copy at `segment` (the hooks and the DOS-context handlers).
void bind_handlers(pc::Machine& m, std::uint16_t segment);

void new_9(pc::Machine& m);
void new_16(pc::Machine& m);
void new_1c(pc::Machine& m);
void new_28(pc::Machine& m);
void new_13(pc::Machine& m);

// Tones: `freq` is the timer divisor (1,193,182 / freq Hz), `duration` ticks.
void _beep(pc::Machine& m, const TwData& d, std::uint16_t freq, std::uint16_t duration);
void pips(pc::Machine& m, const TwData& d, int n);

// INT 16h function `ah` of the handler that was there before tw, past tw's own filter; the
// caller's registers stay as they were.
pc::Registers call_old_16(pc::Machine& m, const TwData& d, std::uint8_t ah);

// Sets aside the keystrokes pending in the BIOS ring (mode KEYS_SAVED) and puts them back.
void flush_kb(pc::Machine& m, const TwData& d);
void restore_kb(pc::Machine& m, const TwData& d);

// Played words still in the BIOS ring. A ring found empty ends the count, whoever emptied it.
std::uint16_t played_keys_pending(pc::Machine& m, const TwData& d);
// Places a played word in the BIOS ring and counts it, together: INT 9 takes a count with an
// empty ring for stale.
void play_key(pc::Machine& m, const TwData& d, std::uint16_t word);

// The jobs, run by an activation.
void record_keys(pc::Machine& m, const TwData& d);
void end_record_mode(pc::Machine& m, const TwData& d);
void playback_keys(pc::Machine& m, const TwData& d);
void end_playback(pc::Machine& m, const TwData& d);

// Appends one key the application read to the keyfile buffer, with its lapse when
// `time_keys` is 1 (inside INT 16h while recording).
void record_key(pc::Machine& m, const TwData& d);

// The minute of the day that the tick count shows.
constexpr std::uint16_t minute_of(std::uint32_t ticks) { return static_cast<std::uint16_t>(ticks * 10 / 10924); }

}  // namespace qv::tw
