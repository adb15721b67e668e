/*
 * Answers INT 13h by counting the call, running any set timer ticks with interrupts enabled, then
 * reporting success in AH and carry.
 */
#include "platform/pc/bios_disk.h"

#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

void BiosDisk::install() {
  m_.install_system_vector(0x13, map::bios_segment, map::bios_stub_area, [this](Machine&) { int13(); });
}

void BiosDisk::int13() {
  ++calls_;
  if (ticks_per_call_) {
    m_.sti();
    m_.tick(ticks_per_call_);
  }
  Registers& r = m_.regs();
  r.set_ah(0);
  r.set_carry(false);
}

}  // namespace qv::pc
