// The timer, idle and disk hooks and the activation they start. The tick counts the tone,
// the key-buffer wait and the lapse, draws the clock and scans the alarms every time; the
// activation runs the current job's DOS work when DOS can take it.
#include "platform/pc/bios_data_area.h"
#include "tw/direct_video.h"
#include "tw/dos_context.h"
#include "tw/key_ring.h"
#include "tw/macros.h"
#include "tw/popup.h"
#include "tw/resident.h"

namespace qv::tw {

namespace {

// InDOS, and the critical-error flag that DOS keeps in the byte before it.
std::uint8_t in_dos(const TwData& d) { return d.memory().read8(d.get(at::dos_busy_flag).linear()); }
std::uint8_t critical_error(const TwData& d) { return d.memory().read8(d.get(at::dos_busy_flag).linear() - 1); }

void count_down(const TwData& d, Field<std::uint16_t> f) {
  if (auto v = d.get(f)) d.set(f, static_cast<std::uint16_t>(v - 1));
}
void count_down(const TwData& d, Field<std::uint8_t> f) {
  if (auto v = d.get(f)) d.set(f, static_cast<std::uint8_t>(v - 1));
}

void draw_clock(pc::Machine& m, const TwData& d, std::uint16_t minute) {
  get_video_mode(m, d);
  const int h = minute / 60, mm = minute % 60;
  const char text[6] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                        static_cast<char>('0' + mm / 10), static_cast<char>('0' + mm % 10), '\0'};
  d.set_text(at::clock_out, text);
  scr_writes(d, d.text(at::clock_out), d.get(at::reverse_attr), cell_offset(0, 75));
}

// A slot whose minute has come, or that is due since, starts when the resident is idle;
// one started in this minute waits for the next day.
void scan_alarms(const TwData& d, std::uint16_t minute) {
  for (int n = 0; n < alarm_slots; ++n) {
    const auto active = TwData::alarm_active(n);
    const std::uint8_t state = d.get(active);
    if (state == alarm::free) continue;
    if (state != alarm::due && d.get(TwData::alarm_time(n)) != minute) {
      d.set(active, alarm::armed);
      continue;
    }
    if (state == alarm::started) continue;
    d.set(active, alarm::due);
    if (d.get(at::mode) != Mode::NONE) continue;
    d.set(active, alarm::started);
    d.set(at::alarm_offset, static_cast<std::uint16_t>(TwData::alarm_active(n).at));
    d.set(at::timer_direction, std::uint8_t{2});
    d.set(at::time_keys, d.get(TwData::alarm_time_keys(n)));
    d.set(at::key_timer, std::uint32_t{0});
    d.set(at::mode, Mode::ALARM_PLAY);
  }
}

void update_key_timer(const TwData& d) {
  const std::uint32_t t = d.get(at::key_timer);
  switch (d.get(at::timer_direction)) {
    case 1:
      if (t != 0xFFFFFFFFu) d.set(at::key_timer, t + 1);
      return;
    case 2:
      if (t != 0) d.set(at::key_timer, t - 1);
      return;
    default:
      return;
  }
}

bool has_work(Mode mode) {
  switch (mode) {
    case Mode::POP_UP:
    case Mode::PLAY:
    case Mode::ALARM_PLAY:
    case Mode::END_RECORD:
    case Mode::RECORD:
    case Mode::MACRO_INIT:
    case Mode::MACRO_PLAY:
    case Mode::CLOSE_PLAYBACK:
      return true;
    default:
      return false;
  }
}

void do_resident(pc::Machine& m, const TwData& d) {
  switch (d.get(at::mode)) {
    case Mode::END_RECORD:
      return end_record_mode(m, d);
    case Mode::PLAY:
    case Mode::ALARM_PLAY:
      return playback_keys(m, d);
    case Mode::RECORD:
      return record_keys(m, d);
    case Mode::CLOSE_PLAYBACK:
      return end_playback(m, d);
    case Mode::POP_UP:
      return pop_up(m, d);
    case Mode::MACRO_INIT:
      return init_macro_record(m, d);
    case Mode::MACRO_PLAY:
      return macro_play(m, d);
    default:
      return;
  }
}

void activate_resident(pc::Machine& m, const TwData& d) {
  m.sti();
  // Tested and set with interrupts off: a tick between the two would start a second one.
  m.cli();
  if (d.get(at::resident_active)) return m.sti();
  if (d.get(at::pop_flag)) {
    d.set(at::pop_flag, std::uint8_t{0});
    d.set(at::mode, Mode::POP_UP);
  }
  if (!has_work(d.get(at::mode))) return m.sti();
  d.set(at::resident_active, std::uint8_t{1});

  const pc::Registers interrupted = m.regs();
  d.set(at::old_ss, interrupted.ss);
  d.set(at::old_sp, interrupted.sp);
  m.regs().ss = d.segment();
  m.regs().sp = at::my_stack.end();
  m.sti();
  set_psp(m, d);
  do_resident(m, d);
  restore_psp(m, d);
  m.cli();
  m.regs() = interrupted;  // taken with interrupts off
  d.set(at::resident_active, std::uint8_t{0});
  m.sti();
}

}  // namespace

void new_1c(pc::Machine& m) {
  const TwData d = this_copy(m);
  m.chain(d.get(at::old_1c));
  count_down(d, at::key_write_cnt);
  count_down(d, at::speaker_count);
  const std::uint16_t minute = minute_of(m.memory().read32(pc::bda::at(pc::bda::tick_count)));
  if (d.get(at::clock_flag) == 1 && d.get(at::load_interactive) == 1) draw_clock(m, d, minute);
  scan_alarms(d, minute);
  update_key_timer(d);
  if (in_dos(d) == 0 && critical_error(d) == 0 && d.get(at::bios_disk_busy) == 0) {
    m.out(0x20, 0x20);  // keys and ticks go on arriving during a long activation
    activate_resident(m, d);
  }
}

void new_28(pc::Machine& m) {
  const TwData d = this_copy(m);
  m.chain(d.get(at::old_28));
  if (in_dos(d) == 1 && critical_error(d) == 0 && d.get(at::bios_disk_busy) == 0) activate_resident(m, d);
  m.sti();
}

void new_13(pc::Machine& m) {
  const TwData d = this_copy(m);
  d.set(at::bios_disk_busy, static_cast<std::uint16_t>(d.get(at::bios_disk_busy) + 1));
  m.chain(d.get(at::old_13));
  d.set(at::bios_disk_busy, static_cast<std::uint16_t>(d.get(at::bios_disk_busy) - 1));
}

void _beep(pc::Machine& m, const TwData& d, std::uint16_t freq, std::uint16_t duration) {
  const bool were_on = m.regs().interrupts_enabled();
  m.sti();
  m.out(0x61, static_cast<std::uint8_t>(m.in(0x61) | 0x03));
  m.out(0x43, 0xB6);
  m.out(0x42, static_cast<std::uint8_t>(freq));
  m.out(0x42, static_cast<std::uint8_t>(freq >> 8));
  d.set(at::speaker_count, static_cast<std::uint8_t>(duration));
  while (d.get(at::speaker_count) != 0) m.idle();
  m.out(0x61, static_cast<std::uint8_t>(m.in(0x61) & ~0x03));
  if (!were_on) m.cli();
}

void pips(pc::Machine& m, const TwData& d, int n) {
  for (int i = 0; i < n; ++i) {
    _beep(m, d, 1989, 2);
    _beep(m, d, 1, 1);
  }
}

}  // namespace qv::tw
