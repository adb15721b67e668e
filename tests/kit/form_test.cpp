// Data forms run on scripted keys: the event codes, typing through pictures, a validator
// that refuses, scrolling regions, record buffers and menus.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "tests/kit/kit_fixture.h"

namespace qv::kit::testing {
namespace {

// The event a test's F5 handler sets.
event_code g_event = 0;
// Reads g_event when the key is handled, not when it is bound, so one binding of F5 serves every
// case of a test.
int set_event_key(kit_call& c) { return form_set_event(c.frm, g_event); }

// Base of the form tests, and of RegionTest, which builds a form of its own on top of it.
class FormTest : public KitTest {
 protected:
  // A form of three text fields "a", "b", "c" of 5 characters on rows 1 to 3.
  form* three_fields() {
    form* f = form_create(form_kind::data, 2, 10, 8, 40, 0x1F, border_style(1), 0, 0);
    for (int i = 0; i < 3; ++i) {
      item* it = item_create_field(f, 1 + i, 10, "XXXXX", ft_text);
      item_set_name(it, std::string(1, static_cast<char>('a' + i)));
    }
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(bind_record_buffer(f, buffer), 1);
    return f;
  }
  // 3 fields of 5 characters and a terminator each make 18 bytes. It belongs to the fixture, so it
  // outlives the helper that binds it, and forms made one after another in a test share it.
  std::array<std::uint8_t, 18> buffer{};
};

// Each run starts on item 1, the middle one, so a step back (0), a step on (2) and staying (1) can
// be told apart. A small positive code names an item, as 2 does, but 0 leaves the cursor where it
// is instead of going to item 0.
TEST_F(FormTest, EventCodes) {
  struct Case {
    event_code event;
    event_code ends_with;  // what form_run returns (after Escape for the ones that stay)
    int item_after;        // the current item when it ended
  };
  const std::vector<Case> cases = {
      {ev_accept, ev_accept, 1},   {ev_escape, ev_escape, 1},  {ev_help, ev_help, 1},
      {32009, 32009, 1},           {32019, 32019, 1},          {ev_stay, ev_escape, 1},
      {ev_keep, ev_escape, 1},     {ev_stay_10, ev_escape, 1}, {ev_previous, ev_escape, 0},
      {ev_next, ev_escape, 2},     {ev_first, ev_escape, 0},   {ev_last, ev_escape, 2},
      {2, ev_escape, 2},           {0, ev_escape, 1},
  };
  form* f = three_fields();
  evt_key_bind(evt_kit_table(kit_table::form), kc_f5, set_event_key);
  for (const Case& c : cases) {
    g_event = c.event;
    if (c.event == 0) g_event = 0;
    keys.push(kc_f5);
    // Codes that keep the form open need an Escape to end the run. The others must not get one, or
    // the unused key would be read by the next case.
    if (c.ends_with == ev_escape && c.event != ev_escape) keys.push(kc_esc);
    EXPECT_EQ(form_run(1, f), c.ends_with) << c.event;
    EXPECT_EQ(form_current_item(f), c.item_after) << c.event;
    EXPECT_FALSE(form_shown(f));
  }
}

TEST_F(FormTest, TypingFillsTheFieldThroughItsPicture) {
  // The border takes one cell, so the content starts at screen (3, 11) and the date field at (4,
  // 13).
  form* f = form_create(form_kind::data, 2, 10, 6, 40, 0x1F, border_style(1), 0, 0);
  item* date = item_create_field(f, 1, 2, "99-99", ft_text);
  item* name = item_create_field(f, 2, 2, "UXXXX", ft_text);
  // The date stores its 4 digits without the dash, plus a terminator, and the name 5 characters
  // plus one: 5 + 6 = 11.
  std::array<std::uint8_t, 11> buf{};
  ASSERT_EQ(bind_record_buffer(f, buf), 1);
  keys.push_text("12a34");  // 'a' refused by the digit position
  keys.push(kc_enter);
  // The U position turns the first letter into "B". After Home and Del the "b" that slides into
  // that position stays small, so the picture acts on typed characters and not on shifted ones.
  keys.push_text("bob");
  keys.push(kc_home);
  keys.push(kc_del);
  keys.push(kc_end);
  keys.push_text("!");
  keys.push(kc_left);
  keys.push(kc_left);
  // The cursor stood at 3 after "ob!", and two steps left put it at 1, so Backspace removes the
  // "o" at 0.
  keys.push(kc_backspace);
  // Checked before the last Enter, because form_run takes the form off the screen when it ends.
  keys.push_probe([&] { EXPECT_EQ(screen.text_at(4, 13, 5), "12-34"); });
  keys.push(kc_enter);  // the last item: accepts
  EXPECT_EQ(form_run(0, f), ev_accept);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data())), "1234");
  EXPECT_EQ(field_get_text(date), "1234");
  EXPECT_EQ(field_get_text(name), "b!");  // "Bob", Home Del "ob", End "ob!", Left Left Backspace
  EXPECT_GE(screen.beeps(), 1);
  EXPECT_TRUE(form_kit_flags(f) & kf_changed);
}

// Every case starts on the first character of "a" with the value already in place. Without Ins a
// typed character replaces the one under the cursor, which is why End in the full "abcde" followed
// by "X" gives "abcdX".
TEST_F(FormTest, EditingKeysWithinAField) {
  struct Step {
    int key;           // a key code, or 0 for `text`
    const char* text;
  };
  struct Case {
    const char* name;
    const char* start;  // the field's value before
    std::vector<Step> steps;
    const char* after;
  };
  const std::vector<Case> cases = {
      {"insert pushes the rest right", "abc", {{kc_ins, ""}, {0, "X"}}, "Xabc"},
      {"insert drops what is pushed out", "abcde", {{kc_ins, ""}, {0, "X"}}, "Xabcd"},
      {"end goes past the last character", "abc", {{kc_end, ""}, {0, "d"}}, "abcd"},
      {"end passes inner blanks", "a c", {{kc_end, ""}, {0, "d"}}, "a cd"},
      {"end in an empty field stays at the start", "", {{kc_end, ""}, {0, "z"}}, "z"},
      {"end in a full field: its last position", "abcde", {{kc_end, ""}, {0, "X"}}, "abcdX"},
      {"right at the end stays there", "abcde", {{kc_end, ""}, {kc_right, ""}, {0, "Y"}}, "abcdY"},
      {"backspace at the start does nothing", "abc", {{kc_backspace, ""}}, "abc"},
      {"delete closes the gap", "abcde", {{kc_right, ""}, {kc_del, ""}, {kc_del, ""}}, "ade"},
  };
  for (const Case& c : cases) {
    form* f = three_fields();
    item* a = form_item_by_name(f, "a");
    field_put_text(a, c.start);
    for (const Step& st : c.steps) {
      // Key code 0 marks a step that types its text instead.
      if (st.key) keys.push(st.key);
      else keys.push_text(st.text);
    }
    // F10 accepts from any item, so the cursor need not leave "a" first.
    keys.push(kc_f10);
    EXPECT_EQ(form_run(0, f), ev_accept) << c.name;
    EXPECT_EQ(field_get_text(a), c.after) << c.name;
    form_free(f);
  }
}

int g_validated = 0;
// Returns 0 for "bad", which refuses the value, and 1 for anything else. The count lets the test
// see that the check ran on each attempt to leave.
int refuse_bad(kit_call& c) {
  ++g_validated;
  return c.text != "bad";
}

TEST_F(FormTest, RefusedFieldKeepsTheCursor) {
  form* f = three_fields();
  item* a = form_item_by_name(f, "a");
  item_set_function(a, 2, refuse_bad);
  keys.push_text("bad");
  keys.push(kc_tab);  // refused: stays on "a"
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 0); });
  keys.push(kc_f10);  // accept refused too
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 0); });
  keys.push(kc_home);
  // Typed over "bad": the blank replaces the "d", and since trailing blanks are not part of the
  // value, "ok" is left.
  keys.push_text("ok ");
  keys.push(kc_tab);
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 1); });
  keys.push(kc_f10);
  // Resetting this late is fine, because pushing keys merely queues them and no handler runs
  // before form_run.
  g_validated = 0;
  EXPECT_EQ(form_run(0, f), ev_accept);
  EXPECT_EQ(field_get_text(a), "ok");
  // Tab and F10 are each refused once and the second Tab passes, which makes three. The final
  // accept may check again, hence "at least".
  EXPECT_GE(g_validated, 3);
}

int g_left_with = 0;
// Returns 1, so it doesn't refuse: the ev_keep event is what holds the cursor. Escape is let
// through, or the form could not be left from this field.
int keep_in_field(kit_call& c) {
  g_left_with = c.event;
  if (c.event != ev_escape) form_set_event(c.frm, ev_keep);
  return 1;
}

// The function hears the event that is about to happen, ev_next for Tab, and can replace it before
// the cursor moves.
TEST_F(FormTest, LeaveMomentCanKeepTheCursor) {
  form* f = three_fields();
  item_set_function(form_item_by_name(f, "a"), 1, keep_in_field);
  keys.push(kc_tab);
  keys.push_probe([&] {
    EXPECT_EQ(g_left_with, ev_next);
    EXPECT_EQ(form_current_item(f), 0);
  });
  keys.push(kc_esc);
  EXPECT_EQ(form_run(0, f), ev_escape);
  EXPECT_EQ(g_left_with, ev_escape);
}

// A form with one field and a region of 6 rows, 4 of them visible, so that moving to the last rows
// has to scroll. Every row starts with "row0" to "row5" in its first cell and an empty second
// cell.
class RegionTest : public FormTest {
 protected:
  // The base set-up has to come first, since the form is built with the kit it prepares.
  void SetUp() override {
    FormTest::SetUp();
    f = form_create(form_kind::data, 1, 1, 12, 50, 0x1F, border_style(1), 0, 0);
    item_create_field(f, 0, 2, "XXXXX", ft_text);
    rg = item_create_region(f, 2, 2, 4, 40, 0x1F, nullptr, 6);
    item_create_field(rg, 0, 0, "XXXXX", ft_text);
    item_create_field(rg, 0, 8, "X", ft_char);
    // The field takes 5 + 1 bytes and each row 6 for the text cell plus 1 for the character cell,
    // which has no terminator: 6 + 6 * 7 = 48, the size of buf.
    ASSERT_EQ(form_record_size(f), 6u + 6u * 7u);
    ASSERT_EQ(bind_record_buffer(f, buf), 1);
    for (int r = 0; r < 6; ++r) region_put_text(rg, r, 0, "row" + std::to_string(r));
  }
  std::vector<std::string> column0() {
    std::vector<std::string> v;
    for (int r = 0; r < 6; ++r) v.push_back(region_get_text(rg, r, 0));
    return v;
  }
  form* f = nullptr;
  item* rg = nullptr;
  std::array<std::uint8_t, 48> buf{};
};

TEST_F(RegionTest, InsertAndDeleteRows) {
  ASSERT_EQ(region_insert_row(rg, 1), 1);
  // The number of rows is fixed, so an insertion pushes the last row, "row5", out for good.
  EXPECT_EQ(column0(), (std::vector<std::string>{"row0", "", "row1", "row2", "row3", "row4"}));
  ASSERT_EQ(region_delete_row(rg, 0), 1);
  // A deletion moves the rows below up by one and leaves an empty row at the end.
  EXPECT_EQ(column0(), (std::vector<std::string>{"", "row1", "row2", "row3", "row4", ""}));
  EXPECT_EQ(region_insert_row(rg, 6), 0);  // past the rows: refused
  // The rows sit in the record buffer one after the other.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()) + 6 + 7), "row1");
}

TEST_F(RegionTest, KeysMoveThroughCellsRowsAndScroll) {
  // form_process runs the keys on a form that is already up, so showing it and taking it down,
  // which form_run does by itself, are done here by hand.
  fm_up(f);
  keys.push(kc_tab);  // into the region, row 0 column 0
  keys.push(kc_tab);  // column 1
  keys.push(kc_tab);  // row 1 column 0
  keys.push(kc_down);
  keys.push(kc_down);
  keys.push(kc_down);
  keys.push(kc_down);  // row 5: the region scrolls
  keys.push_probe([&] {
    int r, c;
    region_position(rg, r, c);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 0);
    // With 4 rows in view and the cursor on row 5, the top row is 5 - 3 = 2, and row 5 stands on
    // the fourth line of the region.
    EXPECT_EQ(region_top_row(rg), 2);
    EXPECT_EQ(screen.text_at(2 + 2 + 3, 4, 4), "row5");
  });
  // Deletes row 5, the last one, which leaves it empty. Up then goes to row 4, where "NEW" is
  // typed over "row4" and gives "NEW4".
  keys.push(kc_f7);  // the kit's delete-row key
  keys.push(kc_up);
  keys.push_text("NEW");
  keys.push(kc_f10);
  EXPECT_EQ(form_process(0, f), ev_accept);
  EXPECT_EQ(region_get_text(rg, 4, 0), "NEW4");
  EXPECT_EQ(region_get_text(rg, 5, 0), "");
  form_down(f);
}

int g_row_left = 0;
// Called as the cursor leaves a row. While the row's second cell is empty, region_goto replaces
// the pending move with one to that cell. The return value is 1 either way, so the cursor is held
// by the goto and not by a refusal.
int back_to_cell(kit_call& c) {
  ++g_row_left;
  if (region_get_text(c.rgn, c.row, 1).empty()) region_goto(c.rgn, c.row, 1);
  return 1;
}

TEST_F(RegionTest, RowLeaveMomentKeepsTheCursorInTheRow) {
  item_set_function(rg, 4, back_to_cell);
  keys.push(kc_tab);   // row 0
  keys.push(kc_down);  // row left: column 1 empty, so back to it
  keys.push_probe([&] {
    int r, c;
    region_position(rg, r, c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 1);
  });
  keys.push_text("Y");
  keys.push(kc_down);  // now it may leave
  keys.push_probe([&] {
    int r, c;
    region_position(rg, r, c);
    EXPECT_EQ(r, 1);
  });
  // Escape ends the form even though row 1 has an empty second cell too.
  keys.push(kc_esc);
  g_row_left = 0;
  EXPECT_EQ(form_run(0, f), ev_escape);
  EXPECT_EQ(region_get_text(rg, 0, 1), "Y");
  EXPECT_GE(g_row_left, 2);
}

// Places follow the order of creation: id at 0 (5 + 1 bytes), baud at 6 (4), bits at 10 (1), tmo
// at 11 (2) and the button pair at 13 (1), 14 bytes in all. The text item and the field flagged
// field_flag_no_place take none.
TEST_F(FormTest, RecordLayoutFollowsTheItems) {
  form* f = form_create(form_kind::data, 0, 0, 10, 60, 0x07, nullptr, 0, 0);
  item_create_text(f, 0, 0, "Id:", 0);
  item* id = item_create_field(f, 0, 5, "XXXXX", ft_text);
  item* baud = item_create_field(f, 1, 5, "######", ft_long);
  item* bits = item_create_field(f, 2, 5, "9", ft_char);
  item* secret = item_create_field(f, 3, 5, "XX", ft_text);
  item_set_flags(secret, field_flag_no_place);
  item* tmo = item_create_field(f, 4, 5, "#####", ft_int);
  item* b1 = item_create_field(f, 5, 5, "(X) Direct", ft_option);
  item* b2 = item_create_field(f, 6, 5, "(X) Modem", ft_option);
  item_set_chars(b1, 'Y', 0);
  item_set_chars(b2, 'N', 0);
  // Linked before the size is asked for: the two buttons then share one byte, where each would
  // otherwise need its own.
  item_link_group(b1, b2);
  EXPECT_EQ(form_record_size(f), 6u + 4u + 1u + 2u + 1u);
  std::array<std::uint8_t, 14> small{};
  // One byte short of the 14 needed, so the binding is refused as a whole.
  EXPECT_EQ(bind_record_buffer(f, std::span<std::uint8_t>(small.data(), 13)), 0);
  EXPECT_EQ(kit_error, ke_buffer);
  ASSERT_EQ(bind_record_buffer(f, small), 1);
  field_put_text(id, "007");
  field_put_text(baud, "9600");
  field_put_text(bits, "8");
  field_put_text(tmo, "-5");
  EXPECT_EQ(get_i32(small, 6), 9600);
  EXPECT_EQ(small[10], '8');
  EXPECT_EQ(get_i16(small, 11), -5);
  EXPECT_EQ(field_put_text(tmo, "abc"), 0);  // not a number: refused, value kept
  EXPECT_EQ(get_i16(small, 11), -5);
  // Choosing the second button stores its character in the group's place.
  keys.push(kc_pgdn);
  // The cursor is on b2, the last item, when Space chooses it, so the shared byte at 13 gets b2's
  // character.
  keys.push(kc_space);
  keys.push(kc_esc);
  form_run(0, f);
  EXPECT_EQ(small[13], 'N');
}

// Linked buttons in a region cell share their row's place, not the start of the record.
TEST_F(FormTest, LinkedButtonsInARegionStoreInTheirRow) {
  form* f = form_create(form_kind::data, 0, 0, 10, 60, 0x07, nullptr, 0, 0);
  item* id = item_create_field(f, 0, 0, "XXXXX", ft_text);
  item* rg = item_create_region(f, 2, 0, 3, 40, 0x07, nullptr, 3);
  item_create_field(rg, 0, 0, "XXX", ft_text);
  item* a = item_create_field(rg, 0, 6, "(X) A", ft_option);
  item* b = item_create_field(rg, 0, 14, "(X) B", ft_option);
  item_set_chars(a, 'A', 0);
  item_set_chars(b, 'B', 0);
  item_link_group(a, b);
  // The id takes 6 bytes, and each of the 3 rows takes 4 for its text cell plus 1 shared by the
  // two buttons.
  ASSERT_EQ(form_record_size(f), 6u + 3u * 5u);
  std::array<std::uint8_t, 21> rec{};
  ASSERT_EQ(bind_record_buffer(f, rec), 1);
  // "hello" fills the start of the record, where a button value stored without its row's offset
  // would overwrite it.
  field_put_text(id, "hello");
  ASSERT_EQ(region_put_text(rg, 2, 1, "A"), 1);
  EXPECT_EQ(field_get_text(id), "hello");
  // Row 2 starts at 6 + 2 * 5 = 16 and its button byte follows the 4 of the text cell, at 20, the
  // last byte of the record.
  EXPECT_EQ(rec[6 + 2 * 5 + 4], 'A');
  // Column 2 is the other button, and it reads the same byte, so it gives "A" and not its own "B".
  EXPECT_EQ(region_get_text(rg, 2, 2), "A");
  EXPECT_EQ(region_get_text(rg, 1, 1), "");
}

int g_chosen = 0;
int choose_action(kit_call&) {
  ++g_chosen;
  return 1;
}
// Sets the accept event, which ends the menu and becomes the value that menu_run returns.
int quit_menu(kit_call& c) { return form_set_event(c.frm, ev_accept); }

// The two counted actions are "One" in the main menu and "Deep" in the sub menu. Escape closes
// just the sub menu, after which the main menu goes on taking keys.
TEST_F(FormTest, MenuChoosesItemsAndRunsSubMenus) {
  form* m = form_create(form_kind::menu, 0, 0, 5, 30, 0x70, border_style(1), 0, 0);
  item* one = item_create_menu_item(m, 0, 1, "One");
  item* sub = item_create_menu_item(m, 1, 1, "Sub");
  item* quit = item_create_menu_item(m, 2, 1, "Quit");
  item_set_function(one, item_slot_action, choose_action);
  // The hot key is given as a capital, yet the small "q" typed below finds it, and it runs "Quit"
  // without the cursor having to be moved there.
  item_set_menu_bytes(quit, 'Q', 0);
  item_set_function(quit, item_slot_action, quit_menu);
  form* s = form_create(form_kind::menu, 3, 5, 4, 20, 0x70, border_style(1), 0, 0);
  item* deep = item_create_menu_item(s, 0, 1, "Deep");
  item_set_function(deep, item_slot_action, choose_action);
  item_set_action(sub, "MENUCALL");
  item_set_target(sub, s);
  keys.push(kc_enter);  // One
  keys.push(kc_down);
  keys.push(kc_enter);  // Sub
  keys.push_probe([&] { EXPECT_TRUE(form_shown(s)); });
  keys.push(kc_enter);  // Deep
  keys.push(kc_esc);    // back to the main menu
  keys.push('q');       // hot key
  g_chosen = 0;
  EXPECT_EQ(menu_run(0, m), ev_accept);
  EXPECT_EQ(g_chosen, 2);
  EXPECT_FALSE(form_shown(s));
}

TEST_F(FormTest, EventTablesFallThroughToTheirParents) {
  event_table* parent = evt_table_define(4, nullptr);
  event_table* child = evt_table_define(2, parent);
  evt_key_bind(parent, kc_f6, choose_action);
  // The child has no entry for F6 yet, so the search goes on to its parent.
  EXPECT_EQ(evt_key_find(child, kc_f6), choose_action);
  evt_key_bind(child, kc_f6, quit_menu);
  EXPECT_EQ(evt_key_find(child, kc_f6), quit_menu);
  evt_key_bind(child, kc_f7, quit_menu);
  // The child was defined with room for 2 keys, and F6 and F7 have taken both.
  EXPECT_EQ(evt_key_bind(child, kc_f8, quit_menu), 0);  // full
  evt_key_bind(child, kc_f6, nullptr);                  // removed: the parent's shows again
  EXPECT_EQ(evt_key_find(child, kc_f6), choose_action);
  // Removing F6 gave its slot back, so F7 alone is left.
  EXPECT_EQ(evt_slots(child).size(), 1u);
  // The call returns the table it replaces. That one has to be put back before the child is freed,
  // both because a table in force can't be freed and because the kit needs its own table again.
  event_table* old = evt_set_kit_table(kit_table::form, child);
  EXPECT_EQ(evt_table_free(child), 0);  // in force
  evt_set_kit_table(kit_table::form, old);
  EXPECT_EQ(evt_table_free(child), 1);
}

}  // namespace
}  // namespace qv::kit::testing
