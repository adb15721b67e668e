// The disk BIOS, INT 13h. Drive C: is a host folder, so there is no sector to move; DOS
// still calls INT 13h for every file operation that reaches the disk, which is what a
// resident that watches for disk activity hooks. Each call is counted, and may be made to
// take a number of timer ticks, during which interrupts run as they would while a real
// drive seeks.
#pragma once

#include <cstdint>

namespace qv::pc {

class Machine;

class BiosDisk {
 public:
  explicit BiosDisk(Machine& m) : m_(m) {}
  void install();

  std::uint32_t calls() const { return calls_; }
  void set_ticks_per_call(std::uint32_t n) { ticks_per_call_ = n; }

 private:
  void int13();
  Machine& m_;
  std::uint32_t calls_ = 0;
  std::uint32_t ticks_per_call_ = 0;
};

}  // namespace qv::pc
