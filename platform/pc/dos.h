// DOS: INT 21h and its neighbours (20h terminate, 22h-24h the terminate, Ctrl-C and
// critical-error vectors, 28h idle, 2Fh multiplex). INT 21h is dispatched to the area
// that owns the function: memory blocks (dos_memory), PSP and vectors (dos_psp), drive and
// folders (dos_drive), files (dos_files), date and time (dos_clock), console (dos_console).
// This file keeps what belongs to DOS as a whole: the InDOS and critical-error flags that
// residents watch, the list of lists, and the ends of a program (00h, 31h, 4Ch, INT 20h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc/machine_errors.h"

namespace qv::pc {

class Machine;
class DosMemory;
class DosProcess;
class DosDrive;
class DosFiles;
class DosClock;
class DosConsole;

// Answers a critical-error handler gives.
enum class CriticalAnswer : std::uint8_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

class Dos {
 public:
  explicit Dos(Machine& m);
  ~Dos();
  void install();

  DosMemory& memory() { return *memory_; }
  DosProcess& process() { return *process_; }
  DosDrive& drive() { return *drive_; }
  DosFiles& files() { return *files_; }
  DosClock& clock() { return *clock_; }
  DosConsole& console() { return *console_; }

  std::uint8_t in_dos() const;
  std::uint8_t error_mode() const;
  std::uint16_t root_psp() const { return root_psp_; }

  // Issues INT 24h for a failing disk operation on drive C: and returns the handler's
  // answer (an ignore where none is allowed counts as fail).
  CriticalAnswer critical_error(std::uint8_t code, bool writing, bool ignore_allowed);
  // Ends the running program (unwinds to its loader).
  [[noreturn]] void terminate(std::uint8_t code, TerminationType how);

 private:
  void int21();
  void set_in_dos(std::uint8_t v);
  void set_error_mode(std::uint8_t v);

  Machine& m_;
  std::uint16_t root_psp_ = 0;
  std::unique_ptr<DosMemory> memory_;
  std::unique_ptr<DosProcess> process_;
  std::unique_ptr<DosDrive> drive_;
  std::unique_ptr<DosFiles> files_;
  std::unique_ptr<DosClock> clock_;
  std::unique_ptr<DosConsole> console_;
};

}  // namespace qv::pc
