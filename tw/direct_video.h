// Direct video output: the clock, the critical-error prompt and the pop-up windows write
// their cells straight into video memory, on the page the BIOS says is active. The screen is
// taken to be 80 columns wide: the cell at row r, column c lies at byte (r * 80 + c) * 2 of
// `video_seg`, character first, attribute second.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/machine.h"
#include "tw/tw_data.h"

namespace qv::tw {

inline constexpr std::uint16_t cell_offset(int row, int col) { return static_cast<std::uint16_t>((row * 80 + col) * 2); }

// Reads the mode and page (INT 10h 0Fh) and sets `video_page`, `video_seg` and the
// attributes: mode 7 at B000h in 07h, 70h, 0Fh; any other at B800h + page * 100h in 1Fh,
// 71h, 1Bh.
void get_video_mode(pc::Machine& m, const TwData& d);
// The text's characters in one attribute from the cell at `offset` on, up to a NUL or "$".
void scr_writes(const TwData& d, std::string_view text, std::uint8_t attr, std::uint16_t offset);
// One cell: character in the low byte, attribute in the high byte.
void scr_write(const TwData& d, std::uint16_t cell, std::uint16_t offset);
// `count` blanks in `normal_attr` from (row, col) on.
void scr_clear_row(const TwData& d, int row, int col, int count);

}  // namespace qv::tw
