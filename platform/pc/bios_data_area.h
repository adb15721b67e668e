// The BIOS data area at segment 0040h: the BIOS keeps its state here, and programs read it
// directly, so every field below is at the address a program expects.
//
//   10h  word   equipment: bit 0 diskette, bits 4-5 initial video (10b colour 80x25, 11b
//               monochrome), bits 6-7 diskette drives - 1, bits 9-11 serial ports,
//               bits 14-15 printers
//   13h  word   conventional memory in KiB
//   17h  byte   shift flags: 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt (held), 4 Scroll,
//               5 Num, 6 Caps, 7 Insert (toggled)
//   18h  byte   shift flags 2: 0 left Ctrl, 1 left Alt, 4 Scroll, 5 Num, 6 Caps, 7 Insert
//               (held down)
//   19h  byte   value built by Alt + keypad digits
//   1Ah  word   keyboard ring head, 1Ch word tail: offsets into segment 40h, 1Eh-3Ch.
//               Keys are words (scan code high, character low) in the 16 slots 1Eh-3Dh;
//               the tail names the next free slot and the ring is full when advancing the
//               tail would meet the head, so it holds 15 keys.
//   49h  byte   video mode; 4Ah word columns; 4Ch word page size in bytes;
//   4Eh  word   start offset of the active page; 50h 8 words cursor position per page
//               (column low, row high); 60h word cursor shape (end line low, start high);
//   62h  byte   active page; 63h word CRT controller port; 65h byte mode-control value;
//   66h  byte   palette (border colour)
//   6Ch  dword  timer ticks since midnight; 70h byte set when the count passed midnight
//   71h  byte   bit 7 set by Ctrl-Break; 72h word reset flag
//   80h  word   ring start (1Eh), 82h word ring end (3Eh)
//   84h  byte   rows - 1; 96h byte keyboard flags 3: 0 last byte E1h, 1 last byte E0h,
//               2 right Ctrl, 3 right Alt, 4 enhanced keyboard
#pragma once

#include <cstdint>

namespace qv::pc::bda {

inline constexpr std::uint16_t equipment = 0x10;
inline constexpr std::uint16_t memory_kib = 0x13;
inline constexpr std::uint16_t shift_flags = 0x17;
inline constexpr std::uint16_t shift_flags2 = 0x18;
inline constexpr std::uint16_t alt_keypad = 0x19;
inline constexpr std::uint16_t kb_head = 0x1A;
inline constexpr std::uint16_t kb_tail = 0x1C;
inline constexpr std::uint16_t kb_ring_first = 0x1E;
inline constexpr std::uint16_t kb_ring_end = 0x3E;  // one past the last slot
inline constexpr std::uint16_t video_mode = 0x49;
inline constexpr std::uint16_t video_columns = 0x4A;
inline constexpr std::uint16_t video_page_size = 0x4C;
inline constexpr std::uint16_t video_page_start = 0x4E;
inline constexpr std::uint16_t cursor_positions = 0x50;
inline constexpr std::uint16_t cursor_shape = 0x60;
inline constexpr std::uint16_t active_page = 0x62;
inline constexpr std::uint16_t crtc_port = 0x63;
inline constexpr std::uint16_t mode_control = 0x65;
inline constexpr std::uint16_t palette = 0x66;
inline constexpr std::uint16_t tick_count = 0x6C;
inline constexpr std::uint16_t midnight = 0x70;
inline constexpr std::uint16_t break_flag = 0x71;
inline constexpr std::uint16_t reset_flag = 0x72;
inline constexpr std::uint16_t kb_start_word = 0x80;
inline constexpr std::uint16_t kb_end_word = 0x82;
inline constexpr std::uint16_t video_rows = 0x84;
inline constexpr std::uint16_t kb_flags3 = 0x96;

namespace shift {
inline constexpr std::uint8_t right_shift = 0x01;
inline constexpr std::uint8_t left_shift = 0x02;
inline constexpr std::uint8_t ctrl = 0x04;
inline constexpr std::uint8_t alt = 0x08;
inline constexpr std::uint8_t scroll_lock = 0x10;
inline constexpr std::uint8_t num_lock = 0x20;
inline constexpr std::uint8_t caps_lock = 0x40;
inline constexpr std::uint8_t insert = 0x80;
}  // namespace shift

inline constexpr std::uint32_t at(std::uint16_t offset) { return 0x400u + offset; }

}  // namespace qv::pc::bda
