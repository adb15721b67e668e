// What a client program of the resident screen handler does to call it: a request list and
// its request block and control area in the client's own memory, fields set as the digit
// and text fields they are, and INT 65h issued on the live registers. Used by the demo
// client and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"
#include "screenres/request_block.h"

namespace qv::ksc {

class KscClient {
 public:
  // Where the pieces lie from segment:0000.
  static constexpr std::uint16_t list_at = 0x0000;
  static constexpr std::uint16_t p1_at = 0x0020;
  static constexpr std::uint16_t p2_at = 0x0100;
  static constexpr std::uint16_t p3_at = 0x01A0;
  static constexpr std::uint32_t p3_size = 12 + 25 * 80;  // room for a text block of the screen's size
  static constexpr std::uint32_t bytes_needed = 0x0A00;
  static_assert(p3_at + p3_size <= bytes_needed);

  KscClient(pc::Machine& m, std::uint16_t segment);

  // A fresh request: the request block all blanks, the control area blanks with status 0
  // and no window title.
  void reset();
  void code(std::string_view two_letters);
  void selector(char c);
  void row(int v) { digits(p1::row, v, 2); }
  void column(int v) { digits(p1::column, v, 2); }
  void length(int v) { digits(p1::length, v, 2); }
  void sub_code(int v) { digits(p1::sub_code, v, 2); }
  // Any digit field of the request block, `width` digits.
  void digits(std::uint16_t at, int value, int width);
  // Characters written as they are (a field may be given non-digits on purpose).
  void chars(std::uint16_t at, std::string_view s);
  void text(std::string_view s);  // the 80-character text, blank-padded
  // Fields of the control area: digits, characters as they are, and the window title
  // (80 characters, blank-padded; empty = no title).
  void control_digits(std::uint16_t at, int value, int width);
  void control_chars(std::uint16_t at, std::string_view s);
  void title(std::string_view s);
  // The data area's text block: line count, width, row, column, the two junction columns,
  // then the lines, each cut or blank-padded to the width.
  void text_block(int row, int column, int width, int j1, int j2, const std::vector<std::string>& lines);
  // Points one of the list's pointers (request_list::p1, p2, p3) somewhere else.
  void point(std::uint16_t list_field, pc::FarPtr to);
  pc::FarPtr list() const { return {segment_, list_at}; }

  // INT 65h with AX = 5555h: the AX and BX it answers.
  std::pair<std::uint16_t, std::uint16_t> query();
  // Issues the request and returns the status word. SS, SP and BP must come back as they
  // were (a MachineFault says otherwise); every other register is the client's to restore.
  std::uint16_t call();

  ClientBlock p1() const { return *ClientBlock::at(m_.memory(), {segment_, p1_at}, p1::size); }
  ClientBlock p2() const { return *ClientBlock::at(m_.memory(), {segment_, p2_at}, p2::size); }
  ClientBlock p3() const { return *ClientBlock::at(m_.memory(), {segment_, p3_at}, p3_size); }
  std::uint16_t status() const { return p2().word(p2::status); }
  std::string alpha_value() const { return p1().text(p1::alpha_value, 80); }
  std::string numeric_value() const { return p1().text(p1::numeric_value, 17); }
  char sign() const { return p1().ch(p1::sign); }
  std::string reply() const { return p1().text(p1::reply, 2); }

 private:
  pc::Registers interrupt(std::uint16_t ax);

  pc::Machine& m_;
  std::uint16_t segment_;
};

}  // namespace qv::ksc
