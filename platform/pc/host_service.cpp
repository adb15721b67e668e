#include "platform/pc/host_service.h"

#include "platform/pc/dos.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

void install_host_service(Machine& m) {
  m.install_system_vector(0x5E, map::host_service_segment, 0, [](Machine& mm) {
    Registers& r = mm.regs();
    Memory& mem = mm.memory();
    // The stack holds IP, CS and flags of the interrupt, then the function word.
    std::uint32_t sp = linear(r.ss, r.sp);
    std::uint16_t function = mem.read16(linear(r.ss, static_cast<std::uint16_t>(r.sp + 6)));
    switch (function) {
      case 0x26:
        r.bx = r.dx;
        break;
      case 0x3A:
        mm.dos().process().set_current_psp(r.dx);
        break;
      default:
        break;
    }
    // Drop the function word: move the interrupt frame up over it.
    std::uint16_t ip = mem.read16(sp), cs = mem.read16(linear(r.ss, static_cast<std::uint16_t>(r.sp + 2))),
                  fl = mem.read16(linear(r.ss, static_cast<std::uint16_t>(r.sp + 4)));
    r.sp = static_cast<std::uint16_t>(r.sp + 2);
    mem.write16(linear(r.ss, r.sp), ip);
    mem.write16(linear(r.ss, static_cast<std::uint16_t>(r.sp + 2)), cs);
    mem.write16(linear(r.ss, static_cast<std::uint16_t>(r.sp + 4)), fl);
  });
}

}  // namespace qv::pc
