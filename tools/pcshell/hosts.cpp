#include "tools/pcshell/hosts.h"

#include <thread>

#include "platform/pc/bios_data_area.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/bios_video.h"
#include "platform/pc/machine.h"
#include "platform/pc/scan_codes.h"
#include "tools/pcshell/chords.h"

namespace qv::pcshell {

namespace {

using clock = std::chrono::steady_clock;
// 65536 / 1193180 seconds a tick.
constexpr auto tick_period = std::chrono::nanoseconds(54925439);
constexpr std::uint8_t chord_prefix = 0x1D;  // Ctrl+]

// Keys no terminal sends, after Ctrl+]: "a" taps Alt alone, "p" is Print Screen.
std::optional<std::vector<std::uint8_t>> terminal_binding(std::uint16_t word) {
  switch (word & 0xFF) {
    case 'a': return chord_bytes("alt");
    case 'p': return chord_bytes("prtsc");
    default: return std::nullopt;
  }
}

}  // namespace

TerminalHost::TerminalHost(ts::Renderer& screen, ts::KeyInput& keys)
    : screen_(screen), keys_(keys), next_tick_(clock::now() + tick_period) {}

void TerminalHost::show(pc::Machine& m) { screen_.present(m.video().display()); }

void TerminalHost::key(pc::Machine& m, std::uint16_t word) {
  if ((word & 0xFF) == chord_prefix && !chord_armed_) {
    chord_armed_ = true;
    return;
  }
  if (chord_armed_) {
    if (auto bytes = terminal_binding(word)) {
      chord_armed_ = false;
      m.keyboard().send(*bytes);
      return;
    }
  }
  std::uint8_t locks = m.memory().read8(pc::bda::at(pc::bda::shift_flags));
  auto stroke = pc::stroke_for(word, locks);
  if (!stroke) {
    // A character no key gives (a CP437 letter): Alt and its code on the keypad, as on a PC.
    if ((word >> 8) == 0 && (word & 0xFF) != 0) m.keyboard().send(pc::alt_keypad_bytes(static_cast<std::uint8_t>(word)));
    chord_armed_ = false;
    return;
  }
  if (chord_armed_) {
    stroke->modifiers |= pc::bda::shift::ctrl | pc::bda::shift::left_shift;
    chord_armed_ = false;
  }
  m.keyboard().send(pc::stroke_bytes(*stroke));
}

bool TerminalHost::on_idle(pc::Machine& m) {
  show(m);
  bool any = false;
  while (auto w = keys_.poll_key()) typed_.push_back(*w);
  // One key at a time, each once the keyboard has delivered the one before, while the ring
  // has room for it.
  while (!typed_.empty() && m.keyboard().queued() == 0 && !m.bios_keyboard().ring_full()) {
    key(m, typed_.front());
    typed_.pop_front();
    any = true;
  }
  auto now = clock::now();
  if (now >= next_tick_) {
    // Catch up with the clock, but a stalled host gets a few ticks, not a storm.
    std::uint32_t due = static_cast<std::uint32_t>((now - next_tick_) / tick_period) + 1;
    if (due > 18) {
      next_tick_ = now;
      due = 18;
    }
    next_tick_ += tick_period * due;
    m.tick(due);
    any = true;
  }
  if (!any) std::this_thread::sleep_for(std::min<clock::duration>(next_tick_ - now, std::chrono::milliseconds(5)));
  return true;
}

bool BatchHost::on_idle(pc::Machine& m) {
  if (left_ == 0) return false;
  --left_;
  m.tick(1);
  return true;
}

}  // namespace qv::pcshell
