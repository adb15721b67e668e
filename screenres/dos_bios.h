// The DOS and BIOS services the resident calls, as thin wrappers: registers in, the result
// out. Names and buffers lie in the resident's data segment and are passed by offset there.
#pragma once

#include <cstdint>

#include "platform/pc/memory.h"
#include "screenres/resident.h"

namespace qv::ksc {

// A DOS call's outcome: AX, and whether the carry flag said it failed (AX is then the
// DOS error code).
struct DosResult {
  bool ok = false;
  std::uint16_t ax = 0;
};

// These need nothing of the resident's data, and serve its unloader too.
pc::FarPtr read_vector(pc::Machine& m, std::uint8_t n);                 // INT 21h 35h
void write_vector(pc::Machine& m, std::uint8_t n, pc::FarPtr to);        // INT 21h 25h
void delete_file(pc::Machine& m, pc::FarPtr name);                       // INT 21h 41h
void set_cursor(pc::Machine& m, int row, int column);                    // INT 10h 02h, page 0
void set_screen_border(pc::Machine& m, std::uint8_t colour);             // INT 10h 0Bh

// INT 21h 36h for drive (1 = A:): false for an invalid drive, else the free bytes.
bool free_space(const Resident& r, std::uint8_t drive, std::uint32_t& free_bytes);
std::uint8_t call_with_dl(const Resident& r, std::uint8_t function, std::uint8_t dl);  // AL
std::uint16_t current_psp(const Resident& r);                            // INT 21h 62h
void make_psp_current(const Resident& r, std::uint16_t psp);             // INT 21h 50h

DosResult open_file(const Resident& r, std::uint16_t name, std::uint8_t mode);   // 3Dh
DosResult create_file(const Resident& r, std::uint16_t name, bool exclusive);    // 3Ch, 5Bh
DosResult close_file(const Resident& r, std::uint16_t handle);                   // 3Eh
DosResult seek_file(const Resident& r, std::uint16_t handle, std::uint8_t how, std::uint32_t to);  // 42h
// INT 21h 3Fh (read) or 40h (write): minus the DOS error code on failure, -1 when nothing
// moved, else 0, with AX the count moved.
int handle_transfer(const Resident& r, std::uint8_t function, std::uint16_t handle, pc::FarPtr buffer,
                    std::uint16_t count, std::uint16_t& ax);
void read_date(const Resident& r, int& year, int& month, int& day);     // INT 21h 2Ah
void read_time(const Resident& r, int& hour, int& minute);              // INT 21h 2Ch

// INT 5Eh of a multi-user host: the function word pushed before the interrupt (the host
// removes it), DX as given; returns BX.
std::uint16_t host_call(const Resident& r, std::uint16_t function, std::uint16_t dx);

void cursor_normal(const Resident& r);                                  // INT 10h 01h
void set_cursor_lines(const Resident& r, int start, int end);           // INT 10h 01h
// INT 10h 03h, page 0: the row in the high byte, the column in the low; the shape in `shape`.
std::uint16_t get_cursor(const Resident& r, std::uint16_t& shape);
// Row 25, below the screen, where the cursor cannot be seen.
void hide_cursor(const Resident& r);
std::uint16_t read_cell(const Resident& r);                             // INT 10h 08h: attribute, character
void write_cell(const Resident& r, std::uint8_t ch, std::uint8_t attribute);  // INT 10h 09h, one cell
void sound_bell(const Resident& r);                                     // INT 21h 02h with 07h
// The key waits let background programs run first through the DOS idle interrupt (not
// under a multi-user host). wait_key blocks in INT 16h 00h; poll_key gives 0 when no key waits.
std::uint16_t wait_key(const Resident& r);
std::uint16_t poll_key(const Resident& r);
// INT 10h 07h (down) or 06h (up): `lines` lines (0 clears) of rows top..bottom, columns
// left..right, the new lines blank in the attribute.
void scroll_area(const Resident& r, bool down, int lines, std::uint8_t attribute, int top, int left, int bottom,
                 int right);
// INT 10h 0Fh: 0 for mode 7, else 1.
int read_video_mode(const Resident& r, std::uint8_t& mode, std::uint8_t& columns, std::uint8_t& page);
void select_video_mode(const Resident& r, std::uint8_t mode);           // INT 10h 00h, recorded
void select_video_page(const Resident& r, std::uint8_t page);           // INT 10h 05h
// INT 10h FEh: the buffer a multitasker keeps for the current mode's video segment.
void get_shadow_buffer(const Resident& r);

}  // namespace qv::ksc
