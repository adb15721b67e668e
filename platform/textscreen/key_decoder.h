// Turns the bytes a terminal sends into BIOS key words.
//
// A terminal sends plain characters as themselves (UTF-8 for anything beyond ASCII) and the
// other keys as escape sequences: "ESC [ A" Up, "ESC O P" F1, "ESC [ 1 5 ~" F5, with an
// optional ";m" modifier (2 Shift, 3 Alt, 5 Ctrl) as xterm sends them; Alt with a key is ESC
// followed by the key. A lone Escape is told from the start of a sequence only by time: the
// caller feeds bytes as they come and calls delay_passed() once no byte followed an ESC within the
// Escape delay, which turns what is pending into keys.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace qv::ts {

class KeyDecoder {
 public:
  // One byte from the terminal.
  void feed(std::uint8_t byte);
  // The Escape delay has passed with no further byte: a pending ESC is the Escape key, and an
  // unfinished sequence is dropped (its bytes are not typed as characters).
  void delay_passed();
  // True while bytes wait for more (the caller should call delay_passed() after the delay).
  bool pending() const { return !buf_.empty(); }
  // The next decoded key, oldest first.
  std::optional<std::uint16_t> next();

 private:
  void decode();
  bool decode_escape();  // false: need more bytes
  bool decode_utf8();
  void emit(std::uint16_t w) { out_.push_back(w); }

  std::string buf_;
  std::deque<std::uint16_t> out_;
};

}  // namespace qv::ts
