// Forms larger than their window: the view follows the cursor from item to item, through a
// region's rows and a text area's lines, and the program hears of every scroll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/kit_fixture.h"

namespace qv::kit::testing {
namespace {

int g_form_scrolls = 0;
int g_window_scrolls = 0;
int count_form_scroll(kit_call&) { return ++g_form_scrolls; }
int count_window_scroll(kit_call&) { return ++g_window_scrolls; }

class VirtualFormTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // A window of 6 x 38 inside its border at screen (3, 11), over a form of 30 x 100.
    f = form_create(form_kind::data, 2, 10, 8, 40, 0x1F, border_style(1), 30, 100);
    ASSERT_NE(f, nullptr);
    const std::vector<std::pair<int, int>> at = {{0, 0}, {10, 2}, {20, 70}, {29, 95}};
    for (auto [r, c] : at) {
      item* it = item_create_field(f, r, c, "XXXXX", ft_text);
      fields.push_back(it);
    }
    form_set_function(f, 0, count_form_scroll);
    form_set_function(f, 5, count_window_scroll);
    g_form_scrolls = g_window_scrolls = 0;
  }
  // The cursor is in the view, on the first position of a field that holds "abcde".
  void expect_cursor_on_a_field(const std::string& label) {
    const int sr = screen.cursor_row(), sc = screen.cursor_col();
    EXPECT_FALSE(screen.cursor_hidden()) << label;
    EXPECT_GE(sr, 3) << label;
    EXPECT_LT(sr, 3 + rows) << label;
    EXPECT_GE(sc, 11) << label;
    EXPECT_LT(sc + 5, 11 + cols + 1) << label;
    EXPECT_EQ(screen.text_at(sr, sc, 5), "abcde") << label;
  }

  form* f = nullptr;
  std::vector<item*> fields;
  int rows = 6, cols = 38;  // the view
};

TEST_F(VirtualFormTest, TheViewFollowsTheCursorFromItemToItem) {
  for (item* it : fields) field_put_text(it, "abcde");
  keys.push_probe([&] { expect_cursor_on_a_field("first"); });
  for (int i = 1; i < 4; ++i) {
    keys.push(kc_tab);
    keys.push_probe([&, i] { expect_cursor_on_a_field("field " + std::to_string(i)); });
  }
  keys.push(kc_tab);  // round to the first again: the view goes back to the top left
  keys.push_probe([&] {
    expect_cursor_on_a_field("first again");
    EXPECT_EQ(screen.cursor_row(), 3);
    EXPECT_EQ(screen.cursor_col(), 11);
  });
  keys.push(kc_esc);
  EXPECT_EQ(form_run(0, f), ev_escape);
  EXPECT_GE(g_form_scrolls, 4);
  EXPECT_EQ(g_window_scrolls, g_form_scrolls);
}

TEST_F(VirtualFormTest, AViewportSmallerThanTheWindow) {
  ASSERT_EQ(form_set_viewport(f, 3, 20), 1);
  rows = 3;
  cols = 20;
  for (item* it : fields) field_put_text(it, "abcde");
  keys.push(kc_tab);
  keys.push_probe([&] { expect_cursor_on_a_field("row 10 in a 3-row view"); });
  keys.push(kc_tab);
  keys.push_probe([&] {
    expect_cursor_on_a_field("column 70 in a 20-column view");
    // Outside the viewport the window shows blanks, not more of the form.
    EXPECT_EQ(screen.text_at(3 + 3, 11, 20), std::string(20, ' '));
    EXPECT_EQ(screen.text_at(3, 11 + 20, 18), std::string(18, ' '));
  });
  keys.push(kc_esc);
  form_run(0, f);
}

TEST_F(VirtualFormTest, RegionRowsAndTextAreaLinesAreKeptInView) {
  form* g = form_create(form_kind::data, 2, 10, 8, 40, 0x1F, border_style(1), 40, 60);
  item* rg = item_create_region(g, 2, 0, 10, 30, 0x1F, nullptr, 20);
  item_create_field(rg, 0, 0, "XXXXX", ft_text);
  ASSERT_NE(item_create_textarea(g, 20, 0, 10, 20, 10, 20), nullptr);
  std::vector<std::uint8_t> buf(form_record_size(g));
  ASSERT_EQ(bind_record_buffer(g, buf), 1);
  for (int r = 0; r < 20; ++r) region_put_text(rg, r, 0, "r" + std::to_string(r));
  for (int i = 0; i < 8; ++i) keys.push(kc_down);  // region row 8: form row 10
  keys.push_probe([&] {
    EXPECT_FALSE(screen.cursor_hidden());
    EXPECT_EQ(screen.text_at(screen.cursor_row(), screen.cursor_col(), 2), "r8");
  });
  keys.push(kc_tab);  // into the text area at form row 20
  keys.push_text("top");
  for (int i = 0; i < 8; ++i) keys.push(kc_enter);  // its line 8: form row 28
  keys.push_text("low");
  keys.push_probe([&] {
    EXPECT_FALSE(screen.cursor_hidden());
    EXPECT_EQ(screen.text_at(screen.cursor_row(), screen.cursor_col() - 3, 3), "low");
  });
  keys.push(kc_esc);
  form_run(0, g);
}

}  // namespace
}  // namespace qv::kit::testing
