// The way a picture reaches the screen: the layers (base screen, the windows of the display
// stack, the overlay rows) are composed into the shadow screen over the redisplay range, the
// colour codes of those cells are turned into attributes through the palette, and the range
// is copied to video memory by the current mode.
//
// The redisplay range is two cell numbers (row x 80 + column), start and end (excluded),
// kept in the screen state; every request starts with the whole screen.
#pragma once

#include <cstdint>

#include "screenres/window_record.h"

namespace qv::ksc {

struct CellRange {
  int start = 0, end = screen_cells;
};
CellRange redisplay_range(const Resident& r);
// A start off the screen, an end past it, or an end before the start make the whole screen.
void set_redisplay_range(const Resident& r, int start, int end);
void whole_screen_range(const Resident& r);

// Composes the layers over [start, end) into a screen of 2000 cells at `screen` (a data
// offset), colour codes as they stand; windows only when `with_windows`.
void compose_layers(const Resident& r, std::uint16_t screen, CellRange range, bool with_windows);
// Copies the part of a window that lies in the range (and on the screen) into a screen.
void compose_window(const Resident& r, const Window& w, std::uint16_t screen, CellRange range);

// All layers over the range, then to video.
void flush_screen(const Resident& r);
// The base screen and the overlay rows (no windows) over the range, then to video.
void flush_quick(const Resident& r);
// The attribute byte of each cell in [start, end) := palette[its colour code].
void translate_attributes(const Resident& r, std::uint16_t cells, CellRange range);
// Copies the shadow screen's range to the video memory of the current mode; 4 (not
// reported) for a mode other than 2, 3 and 7, which nothing reaches.
int copy_range_to_video(const Resident& r);
void copy_to_video(const Resident& r, std::uint16_t destination, std::uint16_t segment, bool snow,
                   std::uint8_t mode_value, std::uint16_t source, CellRange range);

}  // namespace qv::ksc
