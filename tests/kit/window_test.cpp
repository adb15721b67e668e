// Windows: stacking, hiding out of order, restore, shadows, printing that scrolls, and
// refusing what lies off the screen.
#include <gtest/gtest.h>

#include "tests/kit/kit_fixture.h"

namespace qv::kit::testing {
namespace {

class WindowTest : public KitTest {
 protected:
  std::string snapshot() const { return screen.dump(); }
};

TEST_F(WindowTest, StackingAndHidingLeaveTheScreenAsItWas) {
  // Something painted straight into the page, as the backdrop is.
  ts::TextPage* page = kit_page();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) page->put(r, c, ts::Cell{176, 0x31});
  screen_refresh();
  const std::string before = snapshot();

  window* a = win_define(5, 10, 8, 30, 0x1F, border_style(1));
  window* b = win_define(8, 20, 8, 30, 0x4E, border_style(2));
  ASSERT_TRUE(a && b);
  win_set_shadow(b, 0, 0x17, 6);
  win_show(a);
  win_printf(a, "window A");
  const std::string only_a = snapshot();
  win_show(b);
  win_printf(b, "window B");
  EXPECT_EQ(screen.at(8, 20).ch, 201);     // B's corner over A
  EXPECT_EQ(screen.at(9, 50).attr, 0x17);  // B's shadow, right of it
  EXPECT_EQ(screen.at(9, 50).ch, 176);     // keeps the character beneath

  // Hiding A, which lies under B, keeps B whole; showing A again brings it on top.
  win_hide(a);
  EXPECT_EQ(screen.at(8, 20).ch, 201);
  EXPECT_EQ(screen.at(6, 11).ch, 176);
  win_show(a);
  EXPECT_EQ(screen.at(8, 20).ch, ' ');  // A's inside now over B's corner
  EXPECT_EQ(screen.at(8, 20).attr, 0x1F);
  win_hide(a);
  win_remove(b);
  win_show(a);
  EXPECT_EQ(snapshot(), only_a);
  win_remove(a);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, SavedImageComesBack) {
  window* w = win_define(2, 2, 5, 20, 0x07, border_style(1));
  win_show(w);
  win_put_text_at(w, 0, 0, "first");
  win_save_image(w);
  win_clear(w);
  win_put_text_at(w, 0, 0, "other");
  win_restore_image(w);
  EXPECT_EQ(screen.text_at(3, 3, 5), "first");
}

TEST_F(WindowTest, CentredWindowAndTitles) {
  window* w = win_define(-1, -1, 7, 40, 0x18, border_style(3));
  ASSERT_TRUE(w);
  win_set_title(w, " T ", 0x03, title_top_centre);
  win_show(w);
  EXPECT_EQ(screen.at(9, 20).ch, 219);   // top-left corner of solid blocks
  EXPECT_EQ(screen.at(9, 21).ch, 223);   // top edge
  EXPECT_EQ(screen.at(15, 21).ch, 220);  // bottom edge
  EXPECT_EQ(screen.text_at(9, 38, 3), " T ");
  EXPECT_EQ(screen.at(9, 39).attr, 0x03);
}

TEST_F(WindowTest, PrintfScrollsTheInside) {
  window* w = win_define(-1, -1, 7, 40, 0x18, border_style(3));
  win_show(w);
  for (int i = 1; i <= 7; ++i) win_printf(w, " line %d\n", i);
  // The inside holds 5 rows: lines 3 to 7 remain, the cursor below them.
  EXPECT_EQ(screen.text_at(10, 21, 7), " line 3");
  EXPECT_EQ(screen.text_at(14, 21, 7), " line 7");
  // Long text wraps at the right edge.
  win_clear(w);
  win_printf(w, "%s", std::string(45, 'x').c_str());
  EXPECT_EQ(screen.text_at(11, 21, 7), "xxxxxxx");
}

TEST_F(WindowTest, RefusesWhatIsOffTheScreenAndStaleHandles) {
  EXPECT_EQ(win_define(20, 0, 10, 10, 0x07, nullptr), nullptr);
  EXPECT_EQ(kit_error, ke_argument);
  EXPECT_EQ(win_define(0, 0, 0, 10, 0x07, nullptr), nullptr);
  window* w = win_define(0, 0, 3, 10, 0x07, nullptr);
  win_put_text_at(w, 0, 8, "clipped text");  // clipped at the window's edge
  win_show(w);
  EXPECT_EQ(screen.text_at(0, 8, 3), "cl ");
  win_remove(w);
  kit_error = 0;
  EXPECT_EQ(win_show(w), 0);  // a removed window is refused, not followed
  EXPECT_EQ(kit_error, ke_argument);
}

int g_view_moves = 0;
int count_view_move(kit_call&) { return ++g_view_moves; }

TEST_F(WindowTest, AnAttachedBufferIsSeenThroughTheViewport) {
  // Inside the border: 6 x 20 at screen (3, 11); the viewport takes 4 x 10 of it.
  window* w = win_define(2, 10, 8, 22, 0x1F, border_style(1));
  screen_buffer* b = screen_buffer_new(30, 100, 0x1F);
  ASSERT_EQ(win_attach_buffer(w, b), 1);
  ASSERT_EQ(win_set_viewport(w, 4, 10), 1);
  win_set_function(w, 0, count_view_move);
  EXPECT_EQ(win_rows(w), 30);
  EXPECT_EQ(win_cols(w), 100);
  win_put_text_at(w, 0, 0, "origin");
  win_put_text_at(w, 20, 85, "far away");
  win_show(w);
  EXPECT_EQ(screen.text_at(3, 11, 6), "origin");
  EXPECT_EQ(screen.text_at(3, 17, 6), std::string(6, ' '));  // past the viewport: blank
  g_view_moves = 0;
  win_view_to(w, 20, 85);
  EXPECT_EQ(screen.text_at(3, 11, 8), "far away");
  win_view_to(w, 500, 500);  // as far as the buffer goes
  EXPECT_EQ(screen.text_at(3 + 3, 11 + 9, 1), " ");
  EXPECT_EQ(g_view_moves, 2);
  win_view_to(w, 26, 90);  // where it already is: no move
  EXPECT_EQ(g_view_moves, 2);
  // The buffer goes with its window.
  win_remove(w);
  EXPECT_EQ(screen_buffer_free(b), 0);
}

TEST_F(WindowTest, ScreenRestoreClearsEverything) {
  window* w = win_define(1, 1, 3, 10, 0x1F, nullptr);
  win_show(w);
  screen_restore();
  EXPECT_FALSE(win_shown(w));
  EXPECT_EQ(screen.at(1, 1).attr, 0x07);
}

TEST_F(WindowTest, MemoryBudget) {
  start(20000);
  std::uint8_t* a = mem_get(8000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[7999], 0);
  EXPECT_EQ(mem_get(12000), nullptr);
  EXPECT_EQ(kit_error, ke_memory);
  mem_free(a);
  EXPECT_NE(mem_get(12000), nullptr);
}

TEST_F(WindowTest, BudgetComesBackWhenObjectsGo) {
  start(64 * 1024);
  // Far more than the budget in all, but never much of it at once.
  for (int i = 0; i < 40; ++i) {
    form* f = form_create(form_kind::data, 0, 0, 10, 40, 0x07, border_style(1), 0, 0);
    ASSERT_NE(f, nullptr) << i;
    item* rg = item_create_region(f, 0, 0, 5, 30, 0x07, nullptr, 100);
    item_create_field(rg, 0, 0, "XXXXXXXXXX", ft_text);
    ASSERT_EQ(fm_up(f), 1) << i;
    ASSERT_EQ(form_free(f), 1);
    window* w = win_define(0, 0, 20, 80, 0x07, nullptr);
    ASSERT_NE(w, nullptr) << i;
    ASSERT_EQ(win_save_image(w), 1) << i;
    ASSERT_EQ(win_place(w, 0, 0, 2, 2, 0x07, nullptr), 1);
    ASSERT_EQ(win_remove(w), 1);
  }
}

}  // namespace
}  // namespace qv::kit::testing
