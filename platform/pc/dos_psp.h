// The program segment prefix and what DOS keeps per program: the current PSP, the disk
// transfer address, the interrupt vectors; INT 21h 25h/35h (vectors), 50h/51h/62h (PSP),
// 1Ah/2Fh (DTA).
//
// A PSP is the first 256 bytes of a program's memory block:
//   +00h  CD 20        INT 20h, for programs that end by jumping to offset 0
//   +02h  word         first segment past the program's memory
//   +0Ah  dword        terminate address (INT 22h when the program started)
//   +0Eh  dword        Ctrl-Break address (INT 23h when the program started)
//   +12h  dword        critical-error address (INT 24h when the program started)
//   +16h  word         parent's PSP
//   +18h  20 bytes     job file table: per handle the system file number, FFh = closed
//   +2Ch  word         environment segment
//   +32h  word         number of job-file-table entries
//   +34h  dword        far pointer to the job file table (normally PSP:0018h)
//   +50h  CD 21 CB     INT 21h, RETF
//   +5Ch, +6Ch         two unopened file control blocks (left blank here)
//   +80h  byte         length of the command tail; +81h the tail, ended by 0Dh
// The default disk transfer address is PSP:0080h.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "platform/pc/memory.h"
#include "platform/pc/native_code.h"
#include "platform/pc/registers.h"

namespace qv::pc {

class Machine;

namespace psp {
inline constexpr std::uint16_t end_of_memory = 0x02;
inline constexpr std::uint16_t terminate_address = 0x0A;
inline constexpr std::uint16_t break_address = 0x0E;
inline constexpr std::uint16_t critical_address = 0x12;
inline constexpr std::uint16_t parent = 0x16;
inline constexpr std::uint16_t job_files = 0x18;
inline constexpr std::uint16_t job_files_count = 20;
inline constexpr std::uint16_t environment = 0x2C;
inline constexpr std::uint16_t job_files_size = 0x32;
inline constexpr std::uint16_t job_files_pointer = 0x34;
inline constexpr std::uint16_t dos_call = 0x50;
inline constexpr std::uint16_t fcb1 = 0x5C;
inline constexpr std::uint16_t fcb2 = 0x6C;
inline constexpr std::uint16_t tail = 0x80;
inline constexpr std::uint16_t paragraphs = 0x10;
}  // namespace psp

class DosProcess {
 public:
  explicit DosProcess(Machine& m) : m_(m) {}

  std::uint16_t current_psp() const { return current_; }
  void set_current_psp(std::uint16_t psp) { current_ = psp; }
  FarPtr dta() const { return dta_; }
  void set_dta(FarPtr p) { dta_ = p; }

  // Writes a fresh PSP at `segment`; the job file table starts all closed.
  void build_psp(std::uint16_t segment, std::uint16_t end_segment, std::uint16_t parent,
                 std::uint16_t environment, std::string_view tail);
  // A new program runs under `psp`: native code bound before belongs to an earlier one.
  std::uint32_t new_instance(std::uint16_t psp);
  std::uint32_t instance_of(std::uint16_t psp) const;

  bool serve(Registers& r);

 private:
  Machine& m_;
  std::uint16_t current_ = 0;
  FarPtr dta_{};
  std::map<std::uint16_t, std::uint32_t> instances_;
  std::uint32_t next_instance_ = 1;
};

}  // namespace qv::pc
