// Text areas: several lines of text in the record buffer, typed and moved through with the
// editing keys, scrolled to keep the cursor in view, with their entry, leave and validation
// moments.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/kit_fixture.h"

namespace qv::kit::testing {
namespace {

std::string g_validated_text;
int g_validations = 0;
int refuse_with_x(kit_call& c) {
  ++g_validations;
  g_validated_text = std::string(c.text);
  return c.text.find('x') == std::string_view::npos;
}

class TextAreaTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // Content at screen (3, 11). A field, then 6 lines of 12 characters shown 3 x 8.
    f = form_create(form_kind::data, 2, 10, 8, 40, 0x1F, border_style(1), 0, 0);
    before = item_create_field(f, 0, 2, "XXX", ft_text);
    ta = item_create_textarea(f, 1, 2, 3, 8, 6, 12);
    ASSERT_NE(ta, nullptr);
    ASSERT_EQ(form_record_size(f), 4u + 6u * 13u);
    ASSERT_EQ(bind_record_buffer(f, buf), 1);
  }
  std::string line(int l) const { return std::string(reinterpret_cast<const char*>(buf.data()) + 4 + l * 13); }
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    for (int l = 0; l < 6; ++l) v.push_back(line(l));
    return v;
  }
  std::string shown(int r) const { return screen.text_at(4 + r, 13, 8); }

  form* f = nullptr;
  item* before = nullptr;
  item* ta = nullptr;
  std::array<std::uint8_t, 4 + 6 * 13> buf{};
};

TEST_F(TextAreaTest, TypingAndTheEditingKeys) {
  keys.push(kc_tab);
  keys.push_text("hello");
  keys.push(kc_enter);  // next line
  keys.push_text("wrld");
  keys.push(kc_home);
  keys.push(kc_right);
  keys.push(kc_del);    // "wld"
  keys.push(kc_end);
  keys.push(kc_backspace);  // "wl"
  keys.push(kc_up);
  keys.push(kc_end);
  keys.push_text("!");
  keys.push(kc_down);
  keys.push(kc_down);  // the column goes along: back to the start
  keys.push(kc_home);
  keys.push(kc_right);
  keys.push(kc_right);
  keys.push_text("z");  // beyond the end of an empty line: blanks before it
  keys.push_probe([&] {
    EXPECT_EQ(shown(0), "hello!  ");
    EXPECT_EQ(shown(1), "wl      ");
    EXPECT_EQ(shown(2), "  z     ");
    EXPECT_EQ(screen.cursor_row(), 4 + 2);
    EXPECT_EQ(screen.cursor_col(), 13 + 3);
    EXPECT_FALSE(screen.cursor_hidden());
  });
  keys.push(kc_f10);
  EXPECT_EQ(form_run(0, f), ev_accept);
  EXPECT_EQ(lines(), (std::vector<std::string>{"hello!", "wl", "  z", "", "", ""}));
  EXPECT_TRUE(form_kit_flags(f) & kf_changed);
}

TEST_F(TextAreaTest, ScrollsDownAndAcrossToKeepTheCursorInView) {
  keys.push(kc_tab);
  for (int i = 0; i < 5; ++i) {
    keys.push_text(std::string(1, static_cast<char>('a' + i)));
    keys.push(kc_enter);
  }
  // On line 5 of 6 the view shows lines 3 to 5.
  keys.push_probe([&] {
    EXPECT_EQ(shown(0), "d       ");
    EXPECT_EQ(shown(2), "        ");
    EXPECT_EQ(screen.cursor_row(), 4 + 2);
  });
  keys.push_text("0123456789AB");  // a whole line: wider than the 8 columns shown
  keys.push_probe([&] {
    // The cursor stays on the last column of the line, which is in view.
    EXPECT_EQ(screen.cursor_row(), 4 + 2);
    EXPECT_GE(screen.cursor_col(), 13);
    EXPECT_LT(screen.cursor_col(), 13 + 8);
    EXPECT_EQ(screen.text_at(4 + 2, 13 + (screen.cursor_col() - 13), 1), "B");
    // Nothing is drawn outside the area.
    EXPECT_EQ(screen.at(4 + 2, 13 + 8).ch, ' ');
  });
  keys.push(kc_home);
  keys.push_probe([&] {
    EXPECT_EQ(shown(2), "01234567");
    EXPECT_EQ(screen.cursor_col(), 13);
  });
  keys.push(kc_f10);
  EXPECT_EQ(form_run(0, f), ev_accept);
  EXPECT_EQ(line(5), "0123456789AB");
}

TEST_F(TextAreaTest, UpOnTheFirstLineAndDownOnTheLastLeaveTheArea) {
  keys.push(kc_tab);
  keys.push(kc_up);
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 0); });
  keys.push(kc_tab);
  for (int i = 0; i < 5; ++i) keys.push(kc_down);
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 1); });
  keys.push(kc_down);  // wraps to the first item
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 0); });
  keys.push(kc_esc);
  form_run(0, f);
}

TEST_F(TextAreaTest, ValidatorSeesTheLinesAndCanRefuse) {
  item_set_function(ta, 2, refuse_with_x);
  keys.push(kc_tab);
  keys.push_text("one");
  keys.push(kc_enter);
  keys.push_text("x");
  keys.push(kc_tab);  // refused: stays in the area
  keys.push_probe([&] {
    EXPECT_EQ(form_current_item(f), 1);
    EXPECT_EQ(g_validated_text, "one\nx");
  });
  keys.push(kc_f10);  // accepting checks it too
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 1); });
  keys.push(kc_backspace);
  keys.push_text("two");
  keys.push(kc_f10);
  g_validations = 0;
  EXPECT_EQ(form_run(0, f), ev_accept);
  EXPECT_GE(g_validations, 3);
  EXPECT_EQ(g_validated_text, "one\ntwo");
  EXPECT_EQ(lines()[1], "two");
}

TEST_F(TextAreaTest, ShowsWhatTheProgramPutInTheBuffer) {
  std::memcpy(buf.data() + 4, "first line!!", 12);  // a full line: no room left but its end
  std::memcpy(buf.data() + 4 + 13, "second", 6);
  fm_up(f);
  EXPECT_EQ(shown(0), "first li");
  EXPECT_EQ(shown(1), "second  ");
  form_down(f);
}

}  // namespace
}  // namespace qv::kit::testing
