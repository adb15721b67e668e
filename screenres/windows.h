// The window records: the base screen, opened once at start-up and never moved, and
// windows 0-9, set up from a control area whenever a window is opened. An open window holds
// a cell buffer in the arena (width x height, border included) and a slot of the open-window
// table.
#pragma once

#include <cstdint>
#include <string_view>

#include "screenres/request.h"
#include "screenres/window_record.h"

namespace qv::ksc {

// Every record takes the window template: a plain border over the whole screen, no
// margins, no title, closed, without a slot, not stacked.
void init_windows(const Resident& r);
// Opens the base screen: 80 x 25 cells without a border, blanks of class 0's fill. 0, or
// 100 when the arena cannot hold its buffer.
int open_base_screen(const Resident& r);

// Fills window k's record from the template and the control area (fields out of range
// keep the template's values). A window that still holds a buffer gives it back first.
void init_window(const Resident& r, const Window& w, const Request& q, int k);
// A buffer, a slot, the class's colours from the control area and the border; 0 or the
// recorded failure. A failed open leaves the window closed, holding nothing.
int open_window(const Resident& r, const Window& w, const Request& q);
void close_window(const Resident& r, const Window& w);
// init_window, open_window and stack_window on top: 0 or the first failure (the window is
// then closed).
int open_on_top(const Resident& r, const Window& w, const Request& q);
// unstack_window and close_window: 0 or the unstack's 26.
int take_down(const Resident& r, const Window& w);

// Where a request's (row, column) lies in the window's buffer: from the first cell inside
// the border for WL on a bordered window, else from the interior's corner.
struct CellPosition {
  int row = 0, column = 0;
};
CellPosition cell_position(const Window& w, int row, int column, bool from_border = false);
// 0, or 41 when the position lies outside the window's buffer.
int check_position(int row, int column, const Window& w, bool from_border = false);
// Writes the text from (row, column) up to the window's right edge and removes the overlay
// cells it covers; 0, 41 for a position outside the window, 59 when it is not open.
int window_write(const Resident& r, std::string_view text, std::uint8_t colour, const Window& w, int row, int column,
                 bool from_border = false);
// Blanks the inside (margins included) from (row, column) to its end; 0, 35 when the window
// holds no buffer, 41 for a position before the inside's start.
int clear_window_area(const Resident& r, const Window& w, int row, int column, std::uint8_t fill);

}  // namespace qv::ksc
