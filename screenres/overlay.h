// The overlay rows: text that lower-case requests write above the windows. One arena record
// per screen row that holds such text, in a doubly linked list whose head is part of the
// screen state; a record's span is the run of cells in use, in which FE20h lets the layers
// below show through. Nothing lies outside rows 0-24 and columns 0-79.
#pragma once

#include <cstdint>
#include <string_view>

#include "screenres/window_record.h"

namespace qv::ksc {

inline constexpr std::uint16_t transparent_cell = 0xFE20;

// Writes count cells from (row, column), continuing at column 0 of the next rows; every row
// takes its characters from the start of the text (blanks past its end). A row the arena
// has no room for is not shown. A start off the screen writes nothing.
void overlay_write(const Resident& r, int row, int column, int count, std::uint8_t colour, std::string_view text);
void blank_fill(const Resident& r, int row, int column, int count, std::uint8_t colour);
// Removes count overlay cells from (row, column) of the window's interior (of the screen
// for the base screen), continuing at column 0 of the next rows.
void overlay_erase(const Resident& r, const Window& w, int row, int column, int count);
// Removes the overlay cells of one screen row in [from, to), the part on the screen.
void erase_overlay_span(const Resident& r, int row, int from, int to);
// Removes the overlay cells under the window's rectangle.
void erase_under_window(const Resident& r, const Window& w);
void free_row_nodes(const Resident& r);
// Copies the overlay cells that lie in [start, end) into a screen of 2000 cells.
void draw_overlay_rows(const Resident& r, std::uint16_t screen, int start, int end);

}  // namespace qv::ksc
