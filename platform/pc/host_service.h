// INT 5Eh, the service a multi-user host offers the resident screen handler. The function
// number is pushed as one word before the interrupt and the service removes it. With no
// host here there is one screen and one user: function 26h gives back the real video
// segment (BX = DX), and 3Ah makes the PSP in DX current.
#pragma once

namespace qv::pc {

class Machine;

void install_host_service(Machine& m);

}  // namespace qv::pc
