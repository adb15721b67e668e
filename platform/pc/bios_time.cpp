/*
 * Keeps the time of day as a tick count and a midnight flag in the BIOS data area, written by the
 * tick interrupt and read or set by INT 1Ah. The object caches neither, so a count that a program
 * pokes into memory is the one the next tick advances.
 */
#include "platform/pc/bios_time.h"

#include "common/tick_clock.h"
#include "platform/pc/bios_data_area.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

void BiosTime::install(std::uint32_t start_ticks) {
  m_.memory().write32(bda::at(bda::tick_count), start_ticks % TickClock::ticks_per_day);
  m_.install_system_vector(0x08, map::bios_segment, map::bios_stub_area, [this](Machine&) { int08(); });
  m_.install_system_vector(0x1A, map::bios_segment, map::bios_stub_area, [this](Machine&) { int1a(); });
  // int08 issues this interrupt on each tick, so the vector needs a handler even when no program
  // has hooked it.
  m_.install_system_vector(0x1C, map::bios_segment, map::bios_stub_area, [](Machine&) {});
}

void BiosTime::int08() {
  Memory& mem = m_.memory();
  std::uint32_t t = mem.read32(bda::at(bda::tick_count)) + 1;
  if (t >= TickClock::ticks_per_day) {
    t = 0;
    mem.write8(bda::at(bda::midnight), 1);
  }
  mem.write32(bda::at(bda::tick_count), t);
  m_.interrupt(0x1C);
  m_.out(0x20, 0x20);
}

void BiosTime::int1a() {
  Registers& r = m_.regs();
  Memory& mem = m_.memory();
  switch (r.ah()) {
    case 0x00: {
      std::uint32_t t = mem.read32(bda::at(bda::tick_count));
      r.cx = static_cast<std::uint16_t>(t >> 16);
      r.dx = static_cast<std::uint16_t>(t);
      r.set_al(mem.read8(bda::at(bda::midnight)));
      // Reading clears the flag, so a midnight is reported once and whoever reads it must count
      // the day, as DosClock::read_ticks does.
      mem.write8(bda::at(bda::midnight), 0);
      return;
    }
    case 0x01:
      mem.write32(bda::at(bda::tick_count),
                  ((static_cast<std::uint32_t>(r.cx) << 16) | r.dx) % TickClock::ticks_per_day);
      mem.write8(bda::at(bda::midnight), 0);
      return;
    default:
      return;
  }
}

}  // namespace qv::pc
