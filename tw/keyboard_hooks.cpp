// The keyboard side of the resident: INT 9 (hot keys, Esc during playback, physical keys kept
// away while played keys are pending), INT 16h (keys as the application reads them, with
// the command words of a keyfile and the status filter), the recording of read keys, and
// the setting aside of keys for the critical-error prompt.
#include "platform/pc/bios_data_area.h"
#include "platform/pc/scan_codes.h"
#include "tw/key_ring.h"
#include "tw/macros.h"
#include "tw/resident.h"

namespace qv::tw {

namespace {

namespace cmd {
inline constexpr std::uint16_t ctrl_break = 0x0000;
inline constexpr std::uint16_t wait_off = 0xFFF8;
inline constexpr std::uint16_t wait_on = 0xFFF9;
inline constexpr std::uint16_t reboot = 0xFFFA;
inline constexpr std::uint16_t pause = 0xFFFB;
inline constexpr std::uint16_t beep = 0xFFFC;
inline constexpr std::uint16_t lapse = 0xFFFD;
inline constexpr std::uint16_t end = 0xFFFF;
}  // namespace cmd

inline constexpr std::uint16_t key_write_wait = 91;  // ticks the application waits for room
inline constexpr std::uint8_t status_polls = 25;

std::uint8_t shift_flags(const pc::Machine& m) { return m.memory().read8(pc::bda::at(pc::bda::shift_flags)); }

// Step 6 of INT 9: the key goes nowhere. The BIOS has had the E0h prefix of the key, if it
// had one: that mark must not fall on the next key it sees.
void discard_key(pc::Machine& m, const TwData& d) {
  if (d.get(at::enhanced_key_flag)) {
    const std::uint32_t flags3 = pc::bda::at(pc::bda::kb_flags3);
    m.memory().write8(flags3, static_cast<std::uint8_t>(m.memory().read8(flags3) & ~0x02));
  }
  d.set(at::enhanced_key_flag, std::uint8_t{0});
  std::uint8_t v = m.in(0x61);
  m.out(0x61, static_cast<std::uint8_t>(v | 0x80));
  m.out(0x61, v);
  m.out(0x20, 0x20);
}

// Step 8 of INT 9: the BIOS has it.
void pass_key(pc::Machine& m, const TwData& d) {
  m.chain(d.get(at::old_9));
  d.set(at::enhanced_key_flag, std::uint8_t{0});
}

// An E0h prefix: to the BIOS, and kept in mind for the byte that follows.
void pass_prefix(pc::Machine& m, const TwData& d) {
  d.set(at::enhanced_key_flag, std::uint8_t{0x80});
  m.chain(d.get(at::old_9));
}

// Alt, left Shift, right Shift, Caps Lock and Ctrl: their presses and releases.
bool is_shift_key(std::uint8_t s) { return s == 0x38 || s == 0x2A || s == 0x36 || s == 0x3A || s == 0x1D; }
bool is_shift_release(std::uint8_t b) { return (b & pc::scan::break_bit) && is_shift_key(b & 0x7F); }

// The macro key as INT 9 sees a press: the scan code, with the shift state held and an E0h
// prefix in the high byte.
std::uint16_t pressed_key(const pc::Machine& m, const TwData& d, std::uint8_t scan) {
  return static_cast<std::uint16_t>(((shift_flags(m) & 0x0F) | d.get(at::enhanced_key_flag)) << 8 | scan);
}

// GET_MACRO_KEY: the next key pressed becomes the macro key. Shift keys go to the BIOS, so
// that the key carries the shift state held; so do releases, so that a key let go (the
// record hot key's, the Enter's that chose Macros Record) is never taken. An E0h marks
// only the key it comes with: a right Ctrl or Alt held leaves no mark.
void capture_key(pc::Machine& m, const TwData& d, std::uint8_t b) {
  if (b == pc::scan::prefix_e0) return pass_prefix(m, d);
  if ((b & pc::scan::break_bit) || is_shift_key(b)) return pass_key(m, d);
  d.set(at::macro_hot_key, pressed_key(m, d, b));
  discard_key(m, d);
}

// Appends n bytes of the copy, from `from`, to the keyfile buffer. The application waits
// for an activation to make room, at most 91 ticks; then the recording ends.
bool key_file_write(pc::Machine& m, const TwData& d, Area from) {
  d.set(at::key_write_cnt, key_write_wait);
  m.sti();
  for (;;) {
    m.cli();
    std::uint16_t used = d.get(at::key_buffer_ndx);
    if (key_file_buffer_size - used >= from.size) {
      for (std::uint16_t i = 0; i < from.size; ++i)
        d.memory().write8(d.linear(static_cast<std::uint16_t>(at::key_file_buffer.at + used + i)),
                          d.memory().read8(d.linear(static_cast<std::uint16_t>(from.at + i))));
      d.set(at::key_buffer_ndx, static_cast<std::uint16_t>(used + from.size));
      return true;
    }
    if (d.get(at::key_write_cnt) == 0) {
      d.set(at::record_mode, static_cast<std::uint8_t>(d.get(at::mode)));
      d.set(at::mode, Mode::END_RECORD);
      return false;
    }
    m.sti();
    m.idle();
  }
}

// A word from the ring for the read function in `key_func`, waiting with INT 28h while
// there is none. Interrupts are off on return.
std::uint16_t key_get_func(pc::Machine& m, const TwData& d) {
  for (;;) {
    m.cli();
    if (auto w = key_take(m, d.get(at::key_func))) return *w;
    played_keys_pending(m, d);
    m.sti();
    m.call(0x28, pc::Registers{});
    m.idle();
  }
}

// INT 16h 00h and 10h: the key the application receives.
std::uint16_t new_bios_get_key(pc::Machine& m, const TwData& d, std::uint8_t func) {
  d.set(at::key_func, func);
  std::uint16_t w = key_get_func(m, d);
  d.set(at::key_buffer, w);
  if (d.get(at::mode) == Mode::RECORD) {
    record_key(m, d);
    return d.get(at::key_buffer);
  }
  if (d.get(at::mode) == Mode::MACRO_RECORD) {
    macro_record(m, d);
    return w;
  }
  for (;;) {
    std::uint16_t pending = d.get(at::key_play_cnt);
    if (pending == 0) return w;
    d.set(at::key_play_cnt, static_cast<std::uint16_t>(pending - 1));
    m.sti();
    switch (w) {
      case cmd::reboot:
        m.call_far(d.get(at::reboot_vector));
        break;
      case cmd::pause:
        d.set(at::wait_for_key_flag, std::uint8_t{1});
        while (d.get(at::wait_for_key_flag)) m.idle();
        break;
      case cmd::beep:
        _beep(m, d, 1989, 3);
        _beep(m, d, 1, 1);
        break;
      case cmd::ctrl_break:
        m.call(0x1B, pc::Registers{});
        return w;
      case cmd::end:
        break;
      case cmd::wait_on:
        d.set(at::wait_flag, std::uint8_t{1});
        break;
      case cmd::wait_off:
        d.set(at::wait_flag, std::uint8_t{0});
        break;
      default:
        return w;
    }
    w = key_get_func(m, d);
    d.set(at::key_buffer, w);
  }
}

// INT 16h 01h and 11h: while played keys are pending, wait mode hides them, and with time
// lapses on only one poll in 26 sees the next one.
void keyboard_status(pc::Machine& m, const TwData& d, std::uint8_t func) {
  pc::Registers& r = m.regs();
  m.cli();
  bool hide = false;
  if (played_keys_pending(m, d) != 0) {
    if (d.get(at::wait_flag) == 1) {
      hide = true;
    } else if (d.get(at::time_keys) == 1) {
      std::uint8_t polls = d.get(at::poll_cnt);
      hide = polls > 0;
      d.set(at::poll_cnt, hide ? static_cast<std::uint8_t>(polls - 1) : status_polls);
    }
  }
  auto w = hide ? std::nullopt : key_status_func(m, func);
  r.set_zero(!w);
  if (w) r.ax = *w;
}

}  // namespace

std::uint16_t played_keys_pending(pc::Machine& m, const TwData& d) {
  bool on = interrupts_off(m);
  std::uint16_t n = d.get(at::key_play_cnt);
  if (n != 0 && ring_empty(m)) {
    n = 0;
    d.set(at::key_play_cnt, n);
  }
  restore_interrupts(m, on);
  return n;
}

void play_key(pc::Machine& m, const TwData& d, std::uint16_t word) {
  bool on = interrupts_off(m);
  d.set(at::key_play_cnt, static_cast<std::uint16_t>(d.get(at::key_play_cnt) + 1));
  key_stuff(m, word);
  restore_interrupts(m, on);
}

void record_key(pc::Machine& m, const TwData& d) {
  if (d.get(at::time_keys) == 1) {
    d.set(at::look_ahead_key, cmd::lapse);
    bool appended = key_file_write(m, d, at::lapse_record);
    d.set(at::key_timer, std::uint32_t{0});
    if (!appended) return;
  }
  key_file_write(m, d, Area{at::key_buffer.at, 2});
}

void new_9(pc::Machine& m) {
  const TwData d = this_copy(m);
  d.set(at::wait_for_key_flag, std::uint8_t{0});
  const std::uint8_t b = m.in(0x60);
  d.set(at::save_scan, b);
  const Mode mode = d.get(at::mode);
  if (mode == Mode::GET_MACRO_KEY) return capture_key(m, d, b);

  // While keys are played, physical keys stay away from the application; Esc stops a
  // playback. (While the error prompt waits, the played keys and their count are set aside,
  // so its answer gets through.)
  if (mode == Mode::MACRO_PLAY || mode == Mode::PLAY || played_keys_pending(m, d) != 0) {
    // The release of a right Ctrl or Alt comes with it: without it the BIOS would take the
    // release for the left key's, and the right one would stay held.
    if (b == pc::scan::prefix_e0) return pass_prefix(m, d);
    if (b == pc::scan::esc) {
      if (mode == Mode::MACRO_PLAY) {
        d.set(at::mode, Mode::NONE);
        return discard_key(m, d);
      }
      if (mode == Mode::PLAY) {
        d.set(at::mode, Mode::CLOSE_PLAYBACK);
        d.set(at::timer_direction, std::uint8_t{0});
        d.set(at::key_play_cnt, std::uint16_t{0});
        return discard_key(m, d);
      }
      if (mode == Mode::NONE) return discard_key(m, d);
    } else if (is_shift_release(b)) {
      return pass_key(m, d);  // no shift state may stay set
    } else {
      return discard_key(m, d);
    }
  } else if ((shift_flags(m) & 0x06) == 0x06) {
    if (b == d.get(at::hot_key_popup)) {
      if (mode == Mode::NONE && d.get(at::load_interactive) == 1) {
        d.set(at::pop_flag, std::uint8_t{1});
        return discard_key(m, d);
      }
    } else if (b == d.get(at::hot_key_macro)) {
      // Ends a recording; a macro start not yet under way is called off.
      if (mode == Mode::RECORD || mode == Mode::MACRO_RECORD || mode == Mode::MACRO_INIT) {
        d.set(at::record_mode, static_cast<std::uint8_t>(mode));
        d.set(at::mode, Mode::END_RECORD);
        return discard_key(m, d);
      }
      if (mode == Mode::NONE) {
        d.set(at::mode, Mode::MACRO_INIT);
        return discard_key(m, d);
      }
    }
  }

  if (b == pc::scan::prefix_e0) return pass_prefix(m, d);
  // A press while idle may start a macro (not while a keyfile is recorded).
  if (mode == Mode::NONE && !(b & pc::scan::break_bit) && test_macro(m, d, pressed_key(m, d, b))) return discard_key(m, d);
  pass_key(m, d);
}

void new_16(pc::Machine& m) {
  const TwData d = this_copy(m);
  pc::Registers& r = m.regs();
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      r.ax = new_bios_get_key(m, d, r.ah());
      return;
    case 0x01:
    case 0x11:
      keyboard_status(m, d, r.ah());
      return;
    case 0x77:
      r.bx = d.segment();
      return;
    default:
      m.chain(d.get(at::old_16));
      return;
  }
}

void flush_kb(pc::Machine& m, const TwData& d) {
  d.set(at::save_mode, d.get(at::mode));
  d.set(at::mode, Mode::KEYS_SAVED);
  d.set(at::save_keys, std::uint8_t{0});
  // Played words go aside with the keys, so that the count does not see an empty ring.
  d.set(at::save_play_cnt, d.get(at::key_play_cnt));
  d.set(at::key_play_cnt, std::uint16_t{0});
  const std::uint8_t base = d.get(at::base_key_func);
  for (std::uint8_t n = 0; n < key_save_words; ++n) {
    if (call_old_16(m, d, static_cast<std::uint8_t>(base + 1)).zero()) break;
    d.memory().write16(d.linear(static_cast<std::uint16_t>(at::key_save_buffer.at + n * 2)), call_old_16(m, d, base).ax);
    d.set(at::save_keys, static_cast<std::uint8_t>(n + 1));
  }
}

pc::Registers call_old_16(pc::Machine& m, const TwData& d, std::uint8_t ah) {
  const pc::Registers saved = m.regs();
  m.regs().set_ah(ah);
  m.chain(d.get(at::old_16));
  pc::Registers out = m.regs();
  m.regs() = saved;
  return out;
}

void restore_kb(pc::Machine& m, const TwData& d) {
  for (std::uint8_t n = 0; n < d.get(at::save_keys); ++n)
    key_stuff(m, d.memory().read16(d.linear(static_cast<std::uint16_t>(at::key_save_buffer.at + n * 2))));
  d.set(at::key_play_cnt, d.get(at::save_play_cnt));
  d.set(at::mode, d.get(at::save_mode));
}

}  // namespace qv::tw
