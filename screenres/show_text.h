// Text output: the work line (80 characters and a NUL in the screen state) in which
// handlers build what they show, and show_text, which puts it into a window's buffer, the
// base screen or the overlay rows and redisplays its cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screenres/request.h"
#include "screenres/window_record.h"

namespace qv::ksc {

inline constexpr int work_line_length = 80;

std::string work_line(const Resident& r);
void set_work_line(const Resident& r, std::string_view text);

struct ShowFlags {
  bool redisplay = true;
  bool to_buffer = true;   // the window's (or base screen's) buffer, else the overlay rows
  bool all_layers = true;  // redisplay the windows too
};
// As a request asks: redisplay unless its redisplay byte is "0", into its layer.
ShowFlags request_flags(const Request& q);

// The redisplay range = the cells of a text of `length` at (row, column) of the window.
void set_text_range(const Resident& r, const Window& w, int row, int column, int length);
// Cuts the work line at the window's right edge (inside a border).
void clip_text(const Resident& r, const Window& w, int column, int length);
// Shows the work line at (row, column) of the window; 0, 41 for a position outside the
// window (off the screen for overlay text), 59 for a window that is not open.
int show_text(const Resident& r, const Window& w, int row, int column, std::uint8_t colour, ShowFlags flags);
// Shows count blanks at the request's position; 99 for a count outside 0-80.
int blank_run(const Resident& r, std::uint8_t colour, const Window& w, const Request& q, int count);
// Blanks a screen row from a column as overlay cells (the base screen's too for a capital
// code) and redisplays them, keeping the redisplay range.
void blank_row_end(const Resident& r, const Request& q, int row, int column);
void fill_cells(const Resident& r, int count, std::uint16_t cell, std::uint16_t destination);
// The characters of count cells from (row, column), continuing on the next rows, into the
// work line: from the base screen's buffer on the message line, else from the shadow
// screen; cells off the screen read as blanks.
void read_shadow_text(const Resident& r, int row, int column, int count);
// "EXIT" at the request's position.
int show_exit_word(const Resident& r, std::uint8_t colour, const Window& w, const Request& q);

}  // namespace qv::ksc
