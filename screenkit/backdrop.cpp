/*
 * Draws the start-up background into the kit's text page, replacing three character shapes where
 * the adapter allows it, and later restores the font. Both functions do nothing when there is no
 * page. The loaded shapes stay in place after painting, so text using those three codes shows them
 * until reset_font is called.
 */
#include "screenkit/backdrop.h"

#include "platform/kit/kit_screen.h"
#include "platform/textscreen/text_page.h"

namespace qv::screenkit {

const std::array<std::array<std::uint8_t, 16>, 3> backdrop_glyphs = {{
    {0x03, 0x02, 0x02, 0x02, 0x7E, 0x42, 0x42, 0x42, 0x43, 0x40, 0x40, 0x7F, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0xC0, 0x30, 0x0C, 0x03, 0x0C, 0x30, 0xC0, 0x03, 0x0C, 0x30, 0xC0, 0x30, 0x0C, 0x03, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0xFE, 0x02, 0x02, 0xC2, 0x42, 0x42, 0x42, 0x7E, 0x40, 0x40, 0x40, 0xC0},
}};

void paint_backdrop() {
  ts::TextPage* page = kit::kit_page();
  if (!page) return;
  const int adapter = kit::adapter_type();
  const bool glyphs = adapter == 4 || adapter == 16;
  std::array<std::uint8_t, 3> group_a = {176, 176, 176};
  std::array<std::uint8_t, 3> group_b = {176, 176, 176};
  if (glyphs) {
    for (int i = 0; i < 3; ++i) page->load_glyph(static_cast<std::uint8_t>(176 + i), backdrop_glyphs[static_cast<std::size_t>(i)]);
    group_a = {176, 177, 178};
    group_b = {32, 32, 32};
  }
  const std::uint8_t attr = kit::current_video_mode() == 7 ? 0x07 : 0x31;
  for (int row = 0; row < ts::page_rows; ++row)
    for (int col = 0; col < ts::page_cols; ++col) {
      // Row 0, column 4 lies in group 1, an odd sum, so it gets the second cell of group_a; one
      // row down the same column gets group_b.
      const int group = col / 3;
      const auto& cells = (row + group) % 2 == 1 ? group_a : group_b;
      page->put(row, col, ts::Cell{cells[static_cast<std::size_t>(col % 3)], attr});
    }
  kit::screen_refresh();
}

void reset_font() {
  if (ts::TextPage* page = kit::kit_page()) page->reset_font();
}

}  // namespace qv::screenkit
