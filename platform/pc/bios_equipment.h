// INT 11h, the equipment word, and the power-on set-up of the BIOS data area it lives in.
#pragma once

namespace qv::pc {

class Machine;

void install_equipment(Machine& m);

}  // namespace qv::pc
