// What stops the simulated machine. Faults of the machine itself (a vector that leads
// nowhere, a stack left unbalanced, a wait that nothing can end) are errors that tests catch.
// The end of a program and a reset are not errors: they unwind to the program loader or to
// the host, and deliberately do not derive from std::exception so that a program's own
// catch-all cannot swallow them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/pc/memory.h"

namespace qv::pc {

class MachineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An interrupt or far call whose target holds no live native handler: the vector points
// into freed memory, at overwritten code, or at nothing at all.
class DeadVectorError : public MachineError {
 public:
  // vector is the interrupt number, or -1 for a far call.
  DeadVectorError(int vector, FarPtr target);
  int vector() const { return vector_; }
  FarPtr target() const { return target_; }

 private:
  int vector_;
  FarPtr target_;
};

// A busy wait that no input can end: the host has nothing more to deliver.
class MachineStalled : public MachineError {
 public:
  using MachineError::MachineError;
};

// Any other broken machine state (a handler that returns on another stack, a bad address).
class MachineFault : public MachineError {
 public:
  using MachineError::MachineError;
};

enum class TerminationType : std::uint8_t { normal = 0, control_c = 1, critical_error = 2, resident = 3 };

// Thrown by DOS when the running program ends (INT 21h 00h, 31h, 4Ch, INT 20h, a Ctrl-C or
// critical-error abort); caught by the loader that started it.
struct ProgramTerminated {
  std::uint8_t exit_code = 0;
  TerminationType how = TerminationType::normal;
  std::uint16_t keep_paragraphs = 0;  // for TerminationType::resident
};

// A jump to the BIOS reset entry (FFFF:0000): the host starts the machine again.
struct MachineReset {};

}  // namespace qv::pc
