// The session message frame and its checksum.
//
// Once the hub has reached a store, the two ends talk in framed command messages. A frame on
// the wire:
//
//   bytes  content
//   1      ESC (1Bh)
//   4      "MSG:"
//   n      the text: the command word, then for each argument one blank and the argument
//   1      CR (0Dh)
//   1      ESC
//   4      "END:"
//   2      the checksum of the text alone, low byte first
//
// The text carries no NUL and no CR, and at most session_text_max bytes, so that every end
// takes it whole. The receiver finds the markers whatever the case of their letters. A good
// frame is answered with five ACKs (06h), a failed try with six NAKs (15h).
//
// The checksum is one step of the reflected CRC-32 table per byte, run on a 16-bit register
// that is sign-extended to 32 bits before the step and cut back to 16 bits after it:
//   c = ((c >> 8) | (bit 15 of c ? FF00h : 0)) ^ low16(T[(c ^ b) & FFh]),  c starting at 0.
// Either of its bytes may be 11h or 13h, so the frames run with XON/XOFF off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::uint8_t session_escape = 0x1B;
inline constexpr std::string_view frame_start = "\x1B" "MSG:";
inline constexpr std::string_view frame_end = "\x1B" "END:";
// The longest text a frame carries; the receiving buffers hold it and its NUL.
inline constexpr std::size_t session_text_max = 255;
inline constexpr std::size_t session_buffer_size = session_text_max + 1;

// One byte's step of the session checksum.
std::uint16_t checksum_step(std::uint16_t c, std::uint8_t b);
// The session checksum of a text.
std::uint16_t text_checksum(std::string_view text);

// The text of a message: the word, then a blank and each argument up to the first empty one.
std::string message_text(std::string_view word, std::initializer_list<std::string_view> args);

// The frame of a text, without its checksum bytes: ESC "MSG:", the text, CR, ESC "END:".
std::string frame_of(std::string_view text);

}  // namespace qv
