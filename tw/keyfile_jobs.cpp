// The DOS work of a keyfile job, done by an activation: creating the keyfile and writing the
// recorded keys out, closing it at the end of a recording, and opening and reading a keyfile
// into the BIOS ring for playback.
//
// The keyfile has no header: little-endian words, each a BIOS key word (scan code high,
// character low) or one of FFFDh + 32-bit ticks (a lapse, written while recording with time
// lapses, honoured only while playing with them), FFFEh + 32-bit ticks (a lapse always
// honoured), FFFFh (the end), FFFCh beep, FFFBh pause for a key, FFFAh restart, FFF9h and
// FFF8h wait mode on and off, 0000h Ctrl-Break. The file ends where its last word ends.
#include "tw/file_calls.h"
#include "tw/key_ring.h"
#include "tw/macros.h"
#include "tw/resident.h"

namespace qv::tw {

namespace {

constexpr std::uint8_t record_keyfile = static_cast<std::uint8_t>(Mode::RECORD);

void recording_failed(const TwData& d) {
  d.set(at::record_mode, record_keyfile);
  d.set(at::mode, Mode::END_RECORD);
}

// Writes what the key buffer holds; false when DOS took less than all of it.
bool flush_key_buffer(pc::Machine& m, const TwData& d) {
  const std::uint16_t n = d.get(at::key_buffer_ndx);
  if (n == 0) return true;
  _fwrite(m, d, d.get(at::file_handle), d.far(at::key_file_buffer.at), n);
  d.set(at::key_buffer_ndx, std::uint16_t{0});
  return d.get(at::tw_error) == 0;
}

void stop_playback(const TwData& d) {
  d.set(at::mode, Mode::NONE);
  d.set(at::timer_direction, std::uint8_t{0});
  d.set(at::key_timer, std::uint32_t{0});
}

void playback_opened(const TwData& d, std::uint16_t handle) {
  d.set(at::mode, Mode::PLAY);
  d.set(at::file_handle, handle);
  d.set(at::file_init_flag, std::uint8_t{1});
  d.set(at::key_play_cnt, std::uint16_t{0});
  d.set(at::poll_cnt, std::uint8_t{25});
}

// Reads `into` whole from the keyfile; a read that fails or comes short ends the playback.
bool read_keyfile(pc::Machine& m, const TwData& d, Area into) {
  std::uint16_t got = _fread(m, d, d.get(at::file_handle), d.far(into.at), into.size);
  if (d.get(at::tw_error) == 0 && got == into.size) return true;
  end_playback(m, d);
  return false;
}

}  // namespace

void record_keys(pc::Machine& m, const TwData& d) {
  if (d.get(at::file_init_flag) == 0) {
    std::uint16_t h = _fcreate(m, d, d.far(at::filename.at));
    if (d.get(at::tw_error)) return recording_failed(d);
    d.set(at::file_handle, h);
    d.set(at::file_init_flag, std::uint8_t{1});
  }
  if (!flush_key_buffer(m, d)) recording_failed(d);
}

void end_record_mode(pc::Machine& m, const TwData& d) {
  const std::uint8_t kind = d.get(at::record_mode);
  if (kind != record_keyfile) {
    // A macro recording closes its macro; a start called off (MACRO_INIT) has opened none.
    if (kind == static_cast<std::uint8_t>(Mode::MACRO_RECORD)) clean_up_macro(m, d);
    d.set(at::mode, Mode::NONE);
    return;
  }
  if (d.get(at::file_init_flag) == 1) {
    flush_key_buffer(m, d);
    _fclose(m, d, d.get(at::file_handle));
    if (d.get(at::tw_error)) return;  // the next activation tries again
  }
  d.set(at::key_buffer_ndx, std::uint16_t{0});
  d.set(at::mode, Mode::NONE);
  d.set(at::timer_direction, std::uint8_t{0});
  pips(m, d, 3);
}

void playback_keys(pc::Machine& m, const TwData& d) {
  if (d.get(at::mode) == Mode::ALARM_PLAY) {
    const std::uint16_t slot = d.get(at::alarm_offset);
    std::uint16_t h = _fopen(m, d, d.far(static_cast<std::uint16_t>(slot + alarm::file)));
    if (d.get(at::tw_error)) {
      d.set(Field<std::uint8_t>{static_cast<std::uint16_t>(slot + alarm::active)}, alarm::free);
      return stop_playback(d);
    }
    return playback_opened(d, h);
  }
  if (d.get(at::key_timer) != 0 || bios_keyb_status(m)) return;
  if (d.get(at::file_init_flag) == 0) {
    std::uint16_t h = _fopen(m, d, d.far(at::filename.at));
    if (d.get(at::tw_error)) return stop_playback(d);
    return playback_opened(d, h);
  }
  for (;;) {
    if (!read_keyfile(m, d, Area{at::key_buffer.at, 2})) return;
    const std::uint16_t w = d.get(at::key_buffer);
    if (w == 0xFFFF) return end_playback(m, d);
    if (w == 0xFFFE || (w == 0xFFFD && d.get(at::time_keys) == 1)) {
      read_keyfile(m, d, Area{at::key_timer.at, 4});
      return;  // the tick counts the lapse down, then the next activation goes on
    }
    if (w == 0xFFFD) {
      if (!read_keyfile(m, d, Area{at::dump_buffer.at, 4})) return;
    } else {
      play_key(m, d, w);
    }
    if (bios_keyb_status(m)) return;
  }
}

void end_playback(pc::Machine& m, const TwData& d) {
  // Esc may stop a playback whose file the first activation has not opened yet.
  if (d.get(at::file_init_flag) == 1) _fclose(m, d, d.get(at::file_handle));
  stop_playback(d);
}

}  // namespace qv::tw
