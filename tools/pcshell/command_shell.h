// The host shell's command interpreter. It runs as the machine's own command interpreter:
// its prompt and output go through DOS to the simulated screen, and a line typed at the
// prompt is read through DOS buffered input, so residents see DOS waiting at its prompt
// (InDOS set, INT 28h issued) as they would under a real command interpreter.
//
// Commands: a registered program's name with its arguments; MEM (memory blocks); DIR [name]
// (files and folders of drive C:, picked as DOS does: dir_listing.h); KEY chord... (types
// chords a terminal cannot send); WAIT ticks (lets time pass); TIME [hh:mm] (shows or sets the
// clock); HELP; EXIT. After a program the shell shows its exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::pc {
class Machine;
}

namespace qv::pcshell {

class CommandShell {
 public:
  explicit CommandShell(pc::Machine& m);

  // Runs one command line; false when it was EXIT.
  bool run_line(std::string_view line);
  // Shows the prompt, reads a line through DOS and runs it; false on EXIT.
  bool prompt_and_run();
  // Shows the prompt and the line, as if it had been typed (for a command list).
  void echo(std::string_view line);
  // Text on the simulated screen through DOS ("\n" becomes CR LF).
  void print(std::string_view text);

 private:
  void prompt();
  void mem();
  void dir(std::string_view args);
  void key(std::string_view args);
  void wait(std::string_view args);
  void time(std::string_view args);
  void help();
  void run_program(std::string_view name, std::string_view tail);

  pc::Machine& m_;
  std::uint16_t buffer_;  // DOS buffered-input area
};

}  // namespace qv::pcshell
