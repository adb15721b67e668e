// The DOS console, INT 21h 01h-0Ch, and the DOS side of Ctrl-C: keys come from INT 16h and
// text goes out through INT 10h teletype, both through their vectors so that residents'
// hooks see them. While a console function waits for a key it issues INT 28h (DOS is idle;
// InDOS is set) between looks at the keyboard. A Ctrl-C (or a Ctrl-Break the BIOS
// reported through INT 1Bh) found by a checking function echoes "^C" and issues INT 23h:
// a handler that returns with carry set ends the program, otherwise the function starts
// again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/registers.h"

namespace qv::pc {

class Machine;
class Dos;

class DosConsole {
 public:
  DosConsole(Machine& m, Dos& dos) : m_(m), dos_(dos) {}
  void install();  // INT 1Bh (break flag), 23h, 28h defaults

  void output(std::uint8_t ch);
  // Handle 0 read: a line as buffered input gives it, CR LF included, up to `max` bytes.
  std::uint16_t read_line_into(std::uint32_t buffer, std::uint16_t max);

  bool serve(Registers& r);

 private:
  bool key_ready(std::uint16_t& key);
  std::uint16_t wait_key(bool check_break);
  std::uint8_t read_char(bool check_break, bool echo);
  void check_break();  // a pending Ctrl-C or Ctrl-Break: echo and INT 23h
  void control_c();
  void buffered_input(std::uint32_t buffer);
  void serve_once(Registers& r);

  Machine& m_;
  Dos& dos_;
  Registers entry_{};        // the caller's registers, for INT 23h
  int pending_scan_ = -1;    // second byte of an extended key read through a char function
  bool break_pending_ = false;
  std::string line_;         // the rest of a line read through handle 0
};

}  // namespace qv::pc
