// The timer tick: IRQ 0 raises INT 08h, whose BIOS handler counts the tick at 0040:006C
// (back to 0 and the midnight flag at 0040:0070 set when a day is full), issues INT 1Ch for
// the programs that hook it, and only then sends the end-of-interrupt. INT 1Ah reads and
// sets the count (functions 00h, 01h).
#pragma once

#include <cstdint>

namespace qv::pc {

class Machine;

class BiosTime {
 public:
  explicit BiosTime(Machine& m) : m_(m) {}
  void install(std::uint32_t start_ticks);

 private:
  void int08();
  void int1a();
  Machine& m_;
};

}  // namespace qv::pc
