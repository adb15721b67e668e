// The hooks the resident keeps on the keyboard for every program while it is loaded. They
// touch only the BIOS keyboard ring and their own state bytes, with interrupts off.
//   INT 05h: Print Screen becomes the key word 0E00h instead of printing.
//   INT 09h: after the BIOS, Alt pressed and released alone gives 8300h; Ctrl-C arrives as
//            8200h, so DOS never sees character 03h; a character 09h typed with Ctrl is
//            dropped.
//   INT 23h: returns at once, so Ctrl-C and Ctrl-Break are ignored.
#pragma once

#include "platform/pc/machine.h"

namespace qv::ksc {

inline constexpr std::uint16_t print_screen_key = 0x0E00;
inline constexpr std::uint16_t ctrl_c_key = 0x8200;
inline constexpr std::uint16_t alt_tap_key = 0x8300;

void int05_handler(pc::Machine& m);
void int09_handler(pc::Machine& m);
void int23_handler(pc::Machine& m);

}  // namespace qv::ksc
