// What the machine waits on in the host shell. In a terminal: the terminal's keys (turned
// into scan codes, with Ctrl+] adding Ctrl+Left Shift to the next key, or, before "a" and
// "p", giving a lone Alt tap and Print Screen) and the timer tick at
// 18.2 Hz from a monotonic clock, the screen redrawn as it changes. Keys wait on the host's
// side while the BIOS ring is full, so a paste longer than the ring's 15 keys reaches the
// program whole as it reads. Without a terminal: one
// tick per round, for command lists run in batch, up to a bound so that a program waiting
// for a key that can never come does not hang the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

#include "platform/pc/host_input.h"
#include "platform/textscreen/renderer.h"

namespace qv::pcshell {

class TerminalHost final : public pc::HostInput {
 public:
  TerminalHost(ts::Renderer& screen, ts::KeyInput& keys);
  bool on_idle(pc::Machine& m) override;
  // Draws the machine's screen now.
  void show(pc::Machine& m);

 private:
  void key(pc::Machine& m, std::uint16_t word);

  ts::Renderer& screen_;
  ts::KeyInput& keys_;
  std::deque<std::uint16_t> typed_;  // read from the terminal, not yet given to the keyboard
  std::chrono::steady_clock::time_point next_tick_;
  bool chord_armed_ = false;
};

class BatchHost final : public pc::HostInput {
 public:
  explicit BatchHost(std::uint32_t max_ticks) : left_(max_ticks) {}
  bool on_idle(pc::Machine& m) override;

 private:
  std::uint32_t left_;
};

}  // namespace qv::pcshell
