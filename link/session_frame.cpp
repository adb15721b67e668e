/*
 * Builds a message's text and frame, and computes the checksum that the sender appends and the
 * receiver compares.
 */
#include "link/session_frame.h"

#include "link/crc.h"

namespace qv {

std::uint16_t checksum_step(std::uint16_t c, std::uint8_t b) {
  // Sign extension fills the byte that the shift empties: 8001h shifts to 0080h and becomes FF80h
  // before the table value is mixed in.
  const std::uint16_t high = (c & 0x8000u) != 0 ? 0xFF00u : 0;
  return static_cast<std::uint16_t>(((c >> 8) | high) ^ (crc32_table[(c ^ b) & 0xFFu] & 0xFFFFu));
}

std::uint16_t text_checksum(std::string_view text) {
  std::uint16_t c = 0;
  for (char ch : text) c = checksum_step(c, static_cast<std::uint8_t>(ch));
  return c;
}

std::string message_text(std::string_view word, std::initializer_list<std::string_view> args) {
  std::string text(word);
  for (std::string_view a : args) {
    if (a.empty()) break;
    text += ' ';
    text += a;
  }
  return text;
}

std::string frame_of(std::string_view text) {
  std::string frame(frame_start);
  frame += text;
  frame += '\r';
  frame += frame_end;
  return frame;
}

}  // namespace qv
