// The screen's backdrop, painted once at start-up, and the ROM font put back at every exit.
#pragma once

#include <array>
#include <cstdint>

namespace qv::screenkit {

// The program's glyphs for the codes 176, 177 and 178 (16 rows, row 0 first, bit 7 leftmost).
extern const std::array<std::array<std::uint8_t, 16>, 3> backdrop_glyphs;

// Fills the whole 80 x 25 page with a checkerboard of three-cell groups. On EGA and VGA the
// three glyphs are loaded and the groups alternate between the figure 176 177 178 and three
// blanks; on other adapters every cell is 176. Attribute 7 in mode 7, 31h otherwise.
void paint_backdrop();

// Reloads the adapter's ROM character set, on every adapter.
void reset_font();

}  // namespace qv::screenkit
