// INT 05h, print screen: the text of the page on show goes to the printer, one line per
// row with trailing blanks dropped. The status byte at 0050:0000 is 1 while printing, 0
// when done, FFh when there is no printer; a print screen while one is running does
// nothing. The printer is a text capture the host can read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv::pc {

class Machine;

class PrintScreen {
 public:
  explicit PrintScreen(Machine& m) : m_(m) {}
  void install();

  const std::string& printer_output() const { return printed_; }
  // Bytes a program sends to PRN.
  void print(std::span<const std::uint8_t> bytes) { printed_.append(bytes.begin(), bytes.end()); }
  std::uint32_t count() const { return count_; }

 private:
  void int05();
  Machine& m_;
  std::string printed_;
  std::uint32_t count_ = 0;
};

}  // namespace qv::pc
