/*
 * Builds the equipment word once from the configuration; INT 11h then reads it from memory at each
 * call, so a program's change shows.
 */
#include "platform/pc/bios_equipment.h"

#include <algorithm>

#include "platform/pc/bios_data_area.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

void install_equipment(Machine& m) {
  const MachineConfig& c = m.config();
  std::uint16_t word = 0;
  // Colour, two serial ports and one printer give 20h + 400h + 4000h = 4420h.
  word |= c.mono_adapter ? 0x30 : 0x20;
  word |= static_cast<std::uint16_t>(std::clamp(c.serial_ports, 0, 7) << 9);
  word |= static_cast<std::uint16_t>(std::clamp(c.printers, 0, 3) << 14);
  m.memory().write16(bda::at(bda::equipment), word);
  m.memory().write16(bda::at(bda::memory_kib), 640);
  m.install_system_vector(0x11, map::bios_segment, map::bios_stub_area, [](Machine& mm) {
    mm.regs().ax = mm.memory().read16(bda::at(bda::equipment));
  });
}

}  // namespace qv::pc
