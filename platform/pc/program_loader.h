// Programs and how they run. A program is a native entry point with an optional image of
// bytes (its code and data as other programs may read them) and the memory it needs past
// its PSP. Running one does what DOS's loader does: an environment block (the parent's
// strings, then the word 0001h and the program's full name), the largest free memory
// block for the PSP and the program, the command tail in the PSP, the parent's open
// handles, and SS:SP at the top of the program's memory. The entry's return value, like
// INT 21h 4Ch, ends the program: its handles close and its memory is freed. INT 21h 31h
// ends it resident instead: its PSP block shrinks to the paragraphs asked for and stays
// with everything else it owns, and its handlers stay live until that memory is freed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine_errors.h"

namespace qv::pc {

class Machine;

struct ProgramStart {
  std::uint16_t psp = 0;
  std::uint16_t code_segment = 0;  // psp + 10h, where the image lies
  std::vector<std::string> args;   // the C run-time's argv: the full name, then the tail's words
};

using ProgramMain = std::function<int(Machine&, const ProgramStart&)>;

struct Program {
  std::string name;                   // "TW": runs as C:\TW.EXE
  std::vector<std::uint8_t> image;    // copied to code_segment:0000
  std::uint32_t memory_bytes = 0;     // code, data and stack past the PSP
  ProgramMain main;
};

struct ExecResult {
  std::uint16_t error = 0;            // DOS error when it could not start (2, 8)
  std::uint8_t exit_code = 0;
  TerminationType how = TerminationType::normal;
  std::uint16_t psp = 0;
};

class ProgramLoader {
 public:
  static constexpr std::uint32_t least_stack = 256;

  explicit ProgramLoader(Machine& m) : m_(m) {}

  void add(Program p);
  // By name, with or without "C:\", a path and ".EXE" or ".COM", in any case.
  const Program* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // Runs a program as a child of the current one. `tail` is the command tail as DOS
  // passes it (a leading blank and the arguments).
  ExecResult exec(std::string_view name, std::string_view tail);

 private:
  void end_program(std::uint16_t psp, const ProgramTerminated& t);

  Machine& m_;
  std::map<std::string, Program> programs_;
};

}  // namespace qv::pc
