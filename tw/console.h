// The command-line part's console output, all of it silenced once -q has been seen: texts
// through DOS (function 09h, "$"-terminated, from a scratch area of the program's own
// image), characters through DOS (02h), and characters in an attribute through the video
// BIOS at the cursor of page 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/machine.h"
#include "tw/tw_data.h"

namespace qv::tw {

class Console {
 public:
  Console(pc::Machine& m, const TwData& own) : m_(m), own_(own) {}

  void set_quiet() { quiet_ = true; }
  bool quiet() const { return quiet_; }

  void _dos_prints(std::string_view text);
  void _dos_printc(char c);
  void _bios_printc(char c, std::uint8_t attr);
  void dos_print_asciiz(std::string_view text);
  void dos_attr_print_asciiz(std::string_view text);
  // A message and CR LF.
  void say(std::string_view text);

 private:
  pc::Machine& m_;
  TwData own_;
  bool quiet_ = false;
};

}  // namespace qv::tw
