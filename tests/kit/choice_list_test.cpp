// Choice lists: a field's list of values from a keyword block of the choice memory file,
// opened when the field is entered, filling the field when a row is chosen and leaving it
// as it was on Escape.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/kit/kit_fixture.h"

namespace qv::kit::testing {
namespace {

constexpr const char* choices_text =
    "*BAUD\n1200\n2400\n4800\n9600\n19200\n38400\n"
    "*CONN\nDirect\nModem\nHayes modem, long line\n"
    "*PARITY\nN\nE\nO\n";

// Steps the form back one item after closing the list, as the program's Escape in lists does.
int escape_and_step_back(kit_call& c) {
  key_list_escape(c);
  return form_set_event(c.frm, ev_previous);
}

class ChoiceListTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    choices = memory_file_of(choices_text);
    // Form content starts at screen (3, 11).
    f = form_create(form_kind::data, 2, 10, 10, 50, 0x1F, border_style(1), 0, 0);
    id = item_create_field(f, 0, 12, "XXXX", ft_text);
    conn = item_create_field(f, 1, 12, "XXXXXXXX", ft_text);
    port = item_create_field(f, 2, 12, "XXXX", ft_text);
    // The list: 3 rows of 14 inside a single border at screen (5, 40).
    list = choice_list_create(conn, 5, 40, 5, 16, border_style(1), "*CONN");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(bind_record_buffer(f, buf), 1);
    ASSERT_EQ(bind_memfiles(f, choices.get()), 1);
  }
  std::string conn_stored() const { return std::string(reinterpret_cast<const char*>(buf.data()) + 5); }
  std::string list_row(int r) const { return screen.text_at(6 + r, 41, 14); }

  std::unique_ptr<memory_file> choices;
  form* f = nullptr;
  item* id = nullptr;
  item* conn = nullptr;
  item* port = nullptr;
  choice_list* list = nullptr;
  std::array<std::uint8_t, 5 + 9 + 5> buf{};
};

TEST_F(ChoiceListTest, OpensOnEntryAndTheChosenRowFillsTheField) {
  ASSERT_EQ(mf_kwdset("*BAUD", *choices), 1);
  keys.push_probe([&] {
    EXPECT_TRUE(win_shown(choice_list_window(list)));
    EXPECT_EQ(list_row(0), "Direct        ");
    EXPECT_EQ(list_row(1), "Modem         ");
    EXPECT_EQ(list_row(2), "Hayes modem, l");
    // The first row is highlighted.
    EXPECT_NE(screen.at(6, 41).attr, screen.at(7, 41).attr);
  });
  keys.push(kc_down);
  keys.push_probe([&] { EXPECT_NE(screen.at(7, 41).attr, screen.at(6, 41).attr); });
  keys.push(kc_enter);
  keys.push_probe([&] {
    EXPECT_FALSE(win_shown(choice_list_window(list)));
    EXPECT_EQ(form_current_item(f), 2);  // the pick moves on
  });
  keys.push(kc_esc);
  EXPECT_EQ(form_run(1, f), ev_escape);
  EXPECT_EQ(conn_stored(), "Modem");
  EXPECT_TRUE(form_kit_flags(f) & kf_changed);
  // The memory file's own current block is the one selected before.
  ASSERT_NE(choices->current_keyword(), nullptr);
  EXPECT_EQ(*choices->current_keyword(), "*BAUD");
}

TEST_F(ChoiceListTest, ALongListScrollsWithItsCursor) {
  choice_list* baud = choice_list_create(port, 5, 40, 5, 16, border_style(1), "*BAUD");
  ASSERT_NE(baud, nullptr);
  // 6 rows in a window of 3: the chosen row is always in view.
  auto shown = [&] { return list_row(0) + "|" + list_row(1) + "|" + list_row(2); };
  auto trimmed = [](std::string s) {
    std::string out;
    for (char ch : s) if (ch != ' ') out.push_back(ch);
    return out;
  };
  keys.push(kc_down);
  keys.push(kc_down);
  keys.push(kc_down);
  keys.push_probe([&] { EXPECT_EQ(trimmed(shown()), "2400|4800|9600"); });
  keys.push(kc_end);
  keys.push_probe([&] { EXPECT_EQ(trimmed(shown()), "9600|19200|38400"); });
  keys.push(kc_pgup);  // a window further up, the cursor on the same line of it
  keys.push_probe([&] { EXPECT_EQ(trimmed(shown()), "1200|2400|4800"); });
  keys.push(kc_home);
  keys.push(kc_pgdn);
  keys.push(kc_enter);  // the fourth row: 9600 cut at the field's 4 characters
  keys.push(kc_esc);
  form_run(2, f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()) + 14), "9600");
}

TEST_F(ChoiceListTest, ARowWiderThanTheFieldIsCutAtItsWidth) {
  keys.push(kc_end);
  keys.push(kc_enter);
  keys.push(kc_esc);
  form_run(1, f);
  EXPECT_EQ(conn_stored(), "Hayes mo");
}

TEST_F(ChoiceListTest, EscapeLeavesTheFieldAsItWas) {
  field_put_text(conn, "Direct");
  form_set_kit_flags(f, kf_changed, false);
  keys.push(kc_down);
  keys.push(kc_down);
  keys.push(kc_esc);  // closes the list only
  keys.push_probe([&] {
    EXPECT_FALSE(win_shown(choice_list_window(list)));
    EXPECT_EQ(form_current_item(f), 1);
    EXPECT_EQ(field_get_text(conn), "Direct");
    EXPECT_EQ(screen.text_at(4, 23, 8), "Direct  ");
  });
  keys.push(kc_esc);  // leaves the form
  EXPECT_EQ(form_run(1, f), ev_escape);
  EXPECT_EQ(conn_stored(), "Direct");
  EXPECT_FALSE(form_kit_flags(f) & kf_changed);
}

TEST_F(ChoiceListTest, OpensOnTheFieldsValueAndOnEveryEntry) {
  field_put_text(conn, "Modem");
  keys.push(kc_enter);  // the list opened on "Modem": it is chosen again
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 2); });
  keys.push(kc_up);     // back into the field: the list opens again
  keys.push_probe([&] { EXPECT_TRUE(win_shown(choice_list_window(list))); });
  keys.push(kc_up);
  keys.push(kc_enter);
  keys.push(kc_esc);
  form_run(1, f);
  EXPECT_EQ(conn_stored(), "Direct");
}

TEST_F(ChoiceListTest, ListKeyHandlersSeeTheForm) {
  event_table* lists = evt_kit_table(kit_table::list);
  evt_key_bind(lists, kc_esc, escape_and_step_back);
  evt_key_bind(lists, kc_space, key_list_down);
  keys.push(kc_space);
  keys.push(kc_esc);  // closes the list and steps back to "id"
  keys.push_probe([&] {
    EXPECT_FALSE(win_shown(choice_list_window(list)));
    EXPECT_EQ(form_current_item(f), 0);
  });
  keys.push(kc_esc);
  EXPECT_EQ(form_run(1, f), ev_escape);
  EXPECT_EQ(conn_stored(), "");
}

TEST_F(ChoiceListTest, NoListWithoutItsBlockOrWithoutAFile) {
  struct Case {
    const char* name;
    bool with_file;
    const char* keyword;
  };
  for (const Case& c : {Case{"keyword not in the file", true, "*NONE"}, Case{"no choice file", false, "*CONN"}}) {
    form* g = form_create(form_kind::data, 2, 10, 10, 50, 0x1F, border_style(1), 0, 0);
    item* fld = item_create_field(g, 1, 12, "XXXXXXXX", ft_text);
    choice_list* l = choice_list_create(fld, 5, 40, 5, 16, border_style(1), c.keyword);
    std::array<std::uint8_t, 9> b{};
    bind_record_buffer(g, b);
    if (c.with_file) bind_memfiles(g, choices.get());
    keys.push_text("typed");
    keys.push_probe([&] { EXPECT_FALSE(win_shown(choice_list_window(l))) << c.name; });
    keys.push(kc_f10);
    EXPECT_EQ(form_run(0, g), ev_accept) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "typed") << c.name;
    form_free(g);
  }
}

TEST_F(ChoiceListTest, ARegionCellCanHaveAList) {
  form* g = form_create(form_kind::data, 2, 10, 10, 50, 0x1F, border_style(1), 0, 0);
  item* rg = item_create_region(g, 1, 2, 3, 30, 0x1F, nullptr, 4);
  item* name = item_create_field(rg, 0, 0, "XXXXX", ft_text);
  item* parity = item_create_field(rg, 0, 8, "X", ft_char);
  (void)name;
  choice_list* l = choice_list_create(parity, 5, 40, 5, 16, border_style(1), "*PARITY");
  ASSERT_NE(l, nullptr);
  std::array<std::uint8_t, 4 * 7> b{};
  ASSERT_EQ(bind_record_buffer(g, b), 1);
  bind_memfiles(g, choices.get());
  keys.push(kc_down);   // row 0 column 0
  keys.push(kc_tab);    // into the parity cell: its list opens
  keys.push_probe([&] { EXPECT_TRUE(win_shown(choice_list_window(l))); });
  keys.push(kc_end);
  keys.push(kc_enter);  // "O"
  keys.push(kc_esc);
  form_run(0, g);
  EXPECT_EQ(region_get_text(rg, 1, 1), "O");
}

}  // namespace
}  // namespace qv::kit::testing
