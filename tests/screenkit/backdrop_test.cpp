/*
 * Paints the backdrop on a text page held in memory and checks it cell by cell. The fixture gives
 * the kit its page, renderer, keys and clock, starts it and paints, so a test body finds the
 * finished screen. The same test runs for four pairs of video mode and adapter, and works out from
 * the pair which characters and colours to expect.
 */
#include <gtest/gtest.h>

#include "platform/kit/kit.h"
#include "platform/textscreen/memory_renderer.h"
#include "platform/textscreen/scripted_keys.h"
#include "screenkit/backdrop.h"

namespace qv::screenkit {
namespace {

// Mode and adapter vary separately because they decide different things: the mode picks the
// attribute, the adapter whether glyphs can be loaded. EgaMode7 checks that a mono screen can
// still have the figure.
struct Adapter {
  const char* name;
  ts::VideoMode mode;
  ts::Adapter adapter;
};
// A case shows as its name in test listings.
void PrintTo(const Adapter& a, std::ostream* os) { *os << a.name; }

class BackdropTest : public ::testing::TestWithParam<Adapter> {
 protected:
  void SetUp() override {
    // Mode and adapter are set before the painting, whose result depends on both.
    page.set_mode(GetParam().mode);
    page.set_adapter(GetParam().adapter);
    kit::kit_devices d;
    d.page = &page;
    d.renderer = &screen;
    d.keys = &keys;
    d.clock = &clock;
    ASSERT_EQ(kit::kit_startup(d), 1);
    paint_backdrop();
  }
  void TearDown() override { kit::kit_shutdown(); }

  ts::TextPage page;
  ts::MemoryRenderer screen;
  ts::ScriptedKeys keys;
  ManualTickClock clock{0, 1};
};

TEST_P(BackdropTest, FillsTheScreenInThreeCellGroups) {
  const bool glyphs = GetParam().adapter == ts::Adapter::ega || GetParam().adapter == ts::Adapter::vga;
  const std::uint8_t attr = GetParam().mode == ts::VideoMode::mono80 ? 0x07 : 0x31;
  for (int row = 0; row < ts::page_rows; ++row)
    for (int col = 0; col < ts::page_cols; ++col) {
      const ts::Cell c = page.at(row, col);
      ASSERT_EQ(c.attr, attr) << row << "," << col;
      // Groups of three cells alternate like a chessboard. In row 1, columns 0 to 2 give 1 + 0,
      // odd, so they show 176, 177 and 178; columns 3 to 5 give 1 + 1, even, and stay blank.
      // Without glyphs each cell is 176.
      const bool figure = (row + col / 3) % 2 == 1;
      const std::uint8_t want = !glyphs ? 176 : figure ? static_cast<std::uint8_t>(176 + col % 3) : 32;
      ASSERT_EQ(c.ch, want) << row << "," << col;
    }
  for (int code = 176; code <= 178; ++code) {
    EXPECT_EQ(page.glyph_loaded(static_cast<std::uint8_t>(code)), glyphs) << code;
    if (glyphs) {
      EXPECT_EQ(page.glyph(static_cast<std::uint8_t>(code)), backdrop_glyphs[static_cast<std::size_t>(code - 176)]);
    }
  }
  // Odd rows begin with the figure; columns 78 and 79 are the first cells of the last group.
  if (glyphs) {
    EXPECT_EQ(page.at(1, 0).ch, 176);
    EXPECT_EQ(page.at(0, 0).ch, 32);
    // 80 columns leave a last group of two cells: 78 / 3 is 26, and 1 + 26 is odd, so it shows the
    // first two parts of the figure. In row 24 the sum is 50, so column 78 is blank.
    EXPECT_EQ(page.at(1, 78).ch, 176);
    EXPECT_EQ(page.at(1, 79).ch, 177);
    EXPECT_EQ(page.at(24, 78).ch, 32);
  }
  reset_font();
  EXPECT_FALSE(page.glyph_loaded(176));
  EXPECT_FALSE(page.glyph_loaded(178));
}

INSTANTIATE_TEST_SUITE_P(Adapters, BackdropTest,
                         ::testing::Values(Adapter{"MonoMode7", ts::VideoMode::mono80, ts::Adapter::mda},
                                           Adapter{"CgaMode3", ts::VideoMode::color80, ts::Adapter::cga},
                                           Adapter{"VgaMode3", ts::VideoMode::color80, ts::Adapter::vga},
                                           Adapter{"EgaMode7", ts::VideoMode::mono80, ts::Adapter::ega}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::screenkit
