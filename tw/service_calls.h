// Calling a BIOS or DOS service from tw's own code, the caller's registers kept.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace qv::tw {

// INT n with AX, BX, CX and DX.
inline pc::Registers service(pc::Machine& m, std::uint8_t n, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                             std::uint16_t dx = 0) {
  pc::Registers in;
  in.ax = ax;
  in.bx = bx;
  in.cx = cx;
  in.dx = dx;
  return m.call(n, in);
}

// INT 21h with AX, BX and a far address in DS:DX.
inline pc::Registers dos(pc::Machine& m, std::uint16_t ax, std::uint16_t bx = 0, pc::FarPtr ds_dx = {}) {
  pc::Registers in;
  in.ax = ax;
  in.bx = bx;
  in.ds = ds_dx.segment;
  in.dx = ds_dx.offset;
  return m.call(0x21, in);
}

}  // namespace qv::tw
