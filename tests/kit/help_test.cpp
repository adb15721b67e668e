// The help window: the help of the item the operator is on, passed on to the enclosing
// object when the item has none, its two places, and scrolling through a long text.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/kit/kit_fixture.h"

namespace qv::kit::testing {
namespace {

// The deferred block's name carries ",A", and *EMPTY is followed at once by the next keyword, so
// it is found but has no rows. *LONG comes last so that the loop's 15 lines all belong to it.
std::string help_file_text() {
  std::string t =
      "*NAME\nName help\n"
      "*FORM KW\nForm help\n"
      "*DATA HELP\nData form default\n"
      "*SCROLL HELP\nRegion default\n"
      "*MENU HELP\nMenu default\n"
      "*EMPTY\n"
      "*LATER,A\nRead from the file when asked\n"
      "*LONG\n";
  for (int i = 1; i <= 15; ++i) t += "long line " + std::to_string(i) + "\n";
  return t;
}

class HelpTest : public KitTest {
 protected:
  void SetUp() override {
    // The kit is started first. The larger capacity leaves room for all the blocks and for the
    // deferred row that is read in on demand.
    KitTest::SetUp();
    help = memory_file_of(help_file_text(), 150, 512);
    ASSERT_EQ(help_set_file(help.get()), 1);
  }
  void TearDown() override {
    // The fixture owns the memory file, so the help window lets go of it before the kit shuts down
    // and before the member is destroyed.
    help_set_file(nullptr);
    KitTest::TearDown();
  }
  // The help window's first text row in its usual place and in its other place.
  std::string help_row(int r = 0) const { return rtrim(screen.text_at(13 + r, 10, 60)); }
  // The other place differs by its rows alone, 2 instead of 13; column and width are the same, so
  // one glance at each tells where the window stands.
  std::string other_row(int r = 0) const { return rtrim(screen.text_at(2 + r, 10, 60)); }
  // Screen cells past the text are blanks; without them a row can be compared with the plain help
  // text. A row of blanks gives an empty string.
  static std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Runs `f` from its first item, presses F1 and gives what the help window shows.
  std::string help_seen(form* f, bool menu = false) {
    // The whole script is queued before the run, because form_run and menu_run take their keys
    // from it and come back after the second Esc. The probe reads the screen between F1 and the
    // first Esc, while the help is still up.
    std::string seen;
    keys.push(kc_f1);
    keys.push_probe([&] { seen = help_row(); });
    keys.push(kc_esc);  // closes the help
    keys.push(kc_esc);  // leaves the form
    if (menu) menu_run(0, f);
    else form_run(0, f);
    return seen;
  }

  std::unique_ptr<memory_file> help;
};

// Each case walks the chain item, form, kit default and stops at the first that yields text. A
// string starting with '*' is looked up in the file, another is shown as it is. For "*EMPTY" with
// "*FORM KW" the field's block is found without rows, so the form's "Form help" appears.
TEST_F(HelpTest, FieldThenFormThenTheKitsDefault) {
  struct Case {
    const char* name;
    const char* field_help;  // null: none set
    const char* form_help;   // null: the kit's default keyword
    bool with_file;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"field keyword", "*NAME", "*FORM KW", true, "Name help"},
      {"deferred block", "*LATER", "*FORM KW", true, "Read from the file when asked"},
      {"field text", "Type the store's name", "*FORM KW", true, "Type the store's name"},
      {"no field keyword: the form's", nullptr, "*FORM KW", true, "Form help"},
      {"field keyword not in the file", "*MISSING", "*FORM KW", true, "Form help"},
      {"field block empty", "*EMPTY", "*FORM KW", true, "Form help"},
      {"form text", nullptr, "Form text", true, "Form text"},
      {"the form's default keyword", nullptr, nullptr, true, "Data form default"},
      {"form keyword not in the file", "*MISSING", "*MISSING TOO", true, std::string(help_default_text)},
      {"no help file: texts still show", "*NAME", "Form text", false, "Form text"},
      {"no help file, no texts", "*NAME", nullptr, false, std::string(help_default_text)},
  };
  for (const Case& c : cases) {
    // Set in every case, since a case without a file would otherwise leave the following ones
    // without it.
    help_set_file(c.with_file ? help.get() : nullptr);
    form* f = form_create(form_kind::data, 2, 10, 6, 40, 0x1F, border_style(1), 0, 0);
    item* fld = item_create_field(f, 1, 2, "XXXXX", ft_text);
    // A null leaves the help unset, which is a different case from a keyword that is not found.
    if (c.field_help) item_set_help(fld, c.field_help);
    if (c.form_help) form_set_help(f, c.form_help);
    EXPECT_EQ(help_seen(f), c.shown) << c.name;
    form_free(f);
  }
}

// The three checks build on each other on one form: first the region's default keyword answers for
// the cell, then a region keyword missing from the file passes on to the form, and last the cell's
// own keyword wins over both.
TEST_F(HelpTest, RegionCellsPassToTheirRegion) {
  form* f = form_create(form_kind::data, 2, 10, 8, 40, 0x1F, border_style(1), 0, 0);
  item* rg = item_create_region(f, 1, 1, 3, 30, 0x1F, nullptr, 5);
  item* cell = item_create_field(rg, 0, 0, "XXXXX", ft_text);
  form_set_help(f, "*FORM KW");
  EXPECT_EQ(help_seen(f), "Region default");
  item_set_help(rg, "*MISSING");
  EXPECT_EQ(help_seen(f), "Form help");
  item_set_help(cell, "*NAME");
  EXPECT_EQ(help_seen(f), "Name help");
}

TEST_F(HelpTest, MenusAndTheMenuThatCalledThem) {
  form* m = form_create(form_kind::menu, 0, 0, 5, 30, 0x70, border_style(1), 0, 0);
  item* sub_item = item_create_menu_item(m, 0, 1, "Sub");
  // No help is set on this menu yet, so the menu default keyword is used, not the one for data
  // forms.
  EXPECT_EQ(help_seen(m, true), "Menu default");

  form* s = form_create(form_kind::menu, 3, 5, 4, 20, 0x70, border_style(1), 0, 0);
  item_create_menu_item(s, 0, 1, "Deep");
  // A keyword that fails must lead to the calling menu. If the sub-menu fell back on its own
  // default, "Menu default" would show instead.
  form_set_help(s, "*MISSING");
  item_set_action(sub_item, "MENUCALL");
  item_set_target(sub_item, s);
  form_set_help(m, "*FORM KW");
  std::string seen;
  keys.push(kc_enter);  // into the sub-menu
  keys.push(kc_f1);
  keys.push_probe([&] { seen = help_row(); });
  // Three Esc are needed: one closes the help, one leaves the sub-menu and one leaves the calling
  // menu, which ends menu_run.
  keys.push(kc_esc);
  keys.push(kc_esc);
  keys.push(kc_esc);
  menu_run(0, m);
  EXPECT_EQ(seen, "Form help");  // the sub-menu's keyword is not in the file: the caller's
}

TEST_F(HelpTest, ClosingTheHelpLeavesTheFormAndTheEntryAsTheyWere) {
  form* f = form_create(form_kind::data, 2, 10, 6, 40, 0x1F, border_style(1), 0, 0);
  item* fld = item_create_field(f, 1, 2, "XXXXX", ft_text);
  item_set_help(fld, "*NAME");
  std::string before;
  keys.push_text("ab");
  // Taken after "ab" is typed, so the later comparison covers the half-made entry as well as the
  // form's frame.
  keys.push_probe([&] { before = screen.dump(); });
  keys.push(kc_f1);
  keys.push_probe([&] { EXPECT_TRUE(win_shown(kit_help_window())); });
  keys.push(kc_f1);  // F1 in the help window closes it
  keys.push_probe([&] {
    EXPECT_FALSE(win_shown(kit_help_window()));
    EXPECT_EQ(screen.dump(), before);
  });
  // Typing goes on after the help is closed; "abc" in the field shows that neither the text nor
  // the place of entry was lost.
  keys.push_text("c");
  keys.push(kc_f10);
  EXPECT_EQ(form_run(0, f), ev_accept);
  EXPECT_EQ(field_get_text(fld), "abc");
}

TEST_F(HelpTest, TheOtherPlaceAndTheToggle) {
  form* f = form_create(form_kind::data, 2, 10, 6, 40, 0x1F, border_style(1), 0, 0);
  item_set_help(item_create_field(f, 1, 2, "XXXXX", ft_text), "*NAME");
  // Space is bound in the help window's own key table, so it is the help that acts on it while
  // open.
  evt_key_bind(evt_kit_table(kit_table::help), kc_space, key_help_toggle);
  keys.push(kc_alt_f1);  // opens in the other place
  keys.push_probe([&] { EXPECT_EQ(other_row(), "Name help"); });
  keys.push(kc_space);   // back to the usual place
  keys.push_probe([&] {
    EXPECT_EQ(help_row(), "Name help");
    // The text must also be gone from the first place, or a window drawn twice would pass.
    EXPECT_NE(other_row(), "Name help");
  });
  keys.push(kc_alt_f1);  // and over again
  keys.push_probe([&] { EXPECT_EQ(other_row(), "Name help"); });
  keys.push(kc_esc);
  keys.push(kc_esc);
  form_run(0, f);
}

// The last top line is 15 - 10 + 1 = 6, and the option allows one step more, 7. End and repeated
// Down must stop at the same line.
TEST_F(HelpTest, LongTextScrollsOneRowFurtherWithTheHelpOption) {
  form* f = form_create(form_kind::data, 2, 10, 6, 40, 0x1F, border_style(1), 0, 0);
  item_set_help(item_create_field(f, 1, 2, "XXXXX", ft_text), "*LONG");
  // 15 lines in a window of 10 rows: the last first-visible line is 6, or 7 with the option.
  for (std::uint16_t option : {std::uint16_t{0}, mf_scroll_past_end}) {
    // The option belongs to the memory file, not to the form, so the same form serves both rounds.
    help->set_options(option);
    std::string top_after_end, top_after_downs, top_after_up;
    keys.push(kc_f1);
    keys.push(kc_end);
    keys.push_probe([&] { top_after_end = help_row(); });
    keys.push(kc_home);
    for (int i = 0; i < 20; ++i) keys.push(kc_down);
    keys.push_probe([&] { top_after_downs = help_row(); });
    keys.push(kc_pgup);
    keys.push_probe([&] { top_after_up = help_row(); });
    keys.push(kc_esc);
    keys.push(kc_esc);
    form_run(0, f);
    const std::string last_top = option ? "long line 7" : "long line 6";
    EXPECT_EQ(top_after_end, last_top) << option;
    EXPECT_EQ(top_after_downs, last_top) << option;
    EXPECT_EQ(top_after_up, "long line 1") << option;
  }
}

}  // namespace
}  // namespace qv::kit::testing
