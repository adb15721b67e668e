/*
 * Checks the text page as a grid of character and attribute bytes, in its own or a caller's
 * storage, and its loadable glyphs.
 */
#include "platform/textscreen/text_page.h"

#include <gtest/gtest.h>

namespace qv::ts {
namespace {

TEST(TextPage, CellsLieInVideoMemoryOrder) {
  TextPage page;
  page.put(1, 2, Cell{'A', 0x1E});
  auto b = page.bytes();
  // Two bytes a cell, 80 cells a row: row 1, column 2 starts at (80 + 2) * 2 = 164, its attribute
  // at 165.
  EXPECT_EQ(b[(1 * 80 + 2) * 2], 'A');
  EXPECT_EQ(b[(1 * 80 + 2) * 2 + 1], 0x1E);
  page.put(25, 0, Cell{'X', 1});  // off the page: ignored
  page.put(0, 80, Cell{'X', 1});
  EXPECT_EQ(page.at(24, 79), Cell{});
}

TEST(TextPage, ViewsExternalStorage) {
  std::array<std::uint8_t, page_bytes> vram{};
  TextPage page{std::span<std::uint8_t, page_bytes>(vram)};
  // Written after the page was made, so the page must read the caller's array and not a copy.
  vram[0] = 'Z';
  vram[1] = 0x70;
  EXPECT_EQ(page.at(0, 0), (Cell{'Z', 0x70}));
}

TEST(TextPage, GlyphsLoadOnlyOnEgaAndVga) {
  TextPage page;
  Glyph g{};
  g[4] = 0xFE;
  page.set_adapter(Adapter::cga);
  page.load_glyph(176, g);
  EXPECT_FALSE(page.glyph_loaded(176));
  page.set_adapter(Adapter::ega);
  page.load_glyph(176, g);
  EXPECT_TRUE(page.glyph_loaded(176));
  EXPECT_EQ(page.glyph(176), g);
  page.reset_font();
  EXPECT_FALSE(page.glyph_loaded(176));
  EXPECT_EQ(page.glyph(176), TextPage::rom_glyph(176));
}

}  // namespace
}  // namespace qv::ts
