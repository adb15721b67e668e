// The moments at which a form calls the program, as record editors use them: a form
// validator that refuses and sends the cursor somewhere, entry functions that stop or move
// the entry, row and field exits that end the form or delete the row, redisplay from the
// record buffer, "flag 8", and the menu actions that run forms and toggle check marks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/kit_fixture.h"

namespace qv::kit::testing {
namespace {

std::span<std::uint8_t> g_record;  // the record buffer of the form under test
int g_calls = 0;

// A form of a field "id", a field "phone", and a region "rows" of 4 rows with two cells.
class MomentsTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    f = form_create(form_kind::data, 1, 1, 12, 50, 0x1F, border_style(1), 0, 0);
    id = item_create_field(f, 0, 2, "XXXXX", ft_text);
    phone = item_create_field(f, 1, 2, "XXXXXXXX", ft_text);
    rg = item_create_region(f, 3, 2, 4, 40, 0x1F, nullptr, 4);
    first = item_create_field(rg, 0, 0, "XXXXX", ft_text);
    second = item_create_field(rg, 0, 8, "XXXXX", ft_text);
    item_set_name(id, "id");
    item_set_name(phone, "phone");
    item_set_name(rg, "rows");
    ASSERT_EQ(bind_record_buffer(f, buf), 1);
    g_record = buf;
  }
  std::pair<int, int> region_cursor() const {
    int r = -1, c = -1;
    region_position(rg, r, c);
    return {r, c};
  }

  form* f = nullptr;
  item* id = nullptr;
  item* phone = nullptr;
  item* rg = nullptr;
  item* first = nullptr;
  item* second = nullptr;
  std::array<std::uint8_t, 6 + 9 + 4 * 12> buf{};
};

// Form validators as the record editors write them: refuse once, sending the cursor to the
// field that is missing or to the region's first cell.
int refuse_to_phone(kit_call& c) {
  if (++g_calls > 1) return 1;
  form_set_event(c.frm, form_item_index(c.frm, form_item_by_name(c.frm, "phone")));
  return 0;
}
int refuse_to_region(kit_call& c) {
  if (++g_calls > 1) return 1;
  item* r = form_item_by_name(c.frm, "rows");
  form_set_event(c.frm, form_item_index(c.frm, r));
  region_goto(r, ev_first, ev_first);
  return 0;
}

TEST_F(MomentsTest, RefusingFormValidatorSendsTheCursorOn) {
  struct Case {
    const char* name;
    kit_function validator;
    int item;
    std::pair<int, int> cell;  // region row and column when the item is the region
  };
  const std::vector<Case> cases = {
      {"to a field", refuse_to_phone, 1, {-1, -1}},
      {"to the region's first cell", refuse_to_region, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    g_calls = 0;
    form_set_function(f, 3, c.validator);
    region_goto(rg, 2, 1);
    keys.push(kc_f10);
    keys.push_probe([&] {
      EXPECT_EQ(form_current_item(f), c.item) << c.name;
      if (c.item == 2) {
        EXPECT_EQ(region_cursor(), c.cell) << c.name;
      }
    });
    keys.push(kc_f10);  // accepted the second time
    EXPECT_EQ(form_run(0, f), ev_accept) << c.name;
    EXPECT_EQ(g_calls, 2) << c.name;
  }
}

// Refuses whatever it is called for, counting the calls.
int refuse_counted(kit_call&) {
  ++g_calls;
  return 0;
}

TEST_F(MomentsTest, StoppedEntryMovesOnTheWayTheCursorCame) {
  item_set_function(phone, 0, refuse_counted);
  keys.push(kc_tab);  // from id over phone into the region
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 2); });
  keys.push(kc_back_tab);  // and back over phone to id
  keys.push_probe([&] { EXPECT_EQ(form_current_item(f), 0); });
  keys.push(kc_esc);
  g_calls = 0;
  form_run(0, f);
  EXPECT_EQ(g_calls, 2);
}

TEST_F(MomentsTest, WhenEveryEntryIsStoppedTheFormStillTakesKeys) {
  for (item* it : {id, phone, first, second}) item_set_function(it, 0, refuse_counted);
  keys.push(kc_tab);
  keys.push(kc_esc);
  g_calls = 0;
  EXPECT_EQ(form_run(0, f), ev_escape);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_GT(g_calls, 0);
}

// Entering the second cell of an empty row sends the cursor to the row's first cell.
int second_needs_first(kit_call& c) {
  if (region_get_text(c.rgn, c.row, 0).empty()) region_goto(c.rgn, c.row, 0);
  return 1;
}

TEST_F(MomentsTest, EntryFunctionMovesTheCursorWithinTheRow) {
  item_set_function(second, 0, second_needs_first);
  region_put_text(rg, 1, 0, "full");
  region_goto(rg, 0, 1);  // the region will be entered at row 0, second cell
  keys.push_probe([&] { EXPECT_EQ(region_cursor(), std::make_pair(0, 0)); });
  keys.push(kc_down);
  keys.push(kc_tab);  // row 1 has a first cell: the second may be entered
  keys.push_probe([&] { EXPECT_EQ(region_cursor(), std::make_pair(1, 1)); });
  keys.push(kc_esc);
  form_run(2, f);
}

// Leaving a first cell that was emptied deletes its row; the cursor stays on that row.
int delete_emptied_row(kit_call& c) {
  if (c.event == ev_accept || c.event == ev_escape) return 1;
  if (!region_get_text(c.rgn, c.row, 0).empty()) return 1;
  int row = c.row;
  region_delete_row(c.rgn, row);
  region_goto(c.rgn, row, 0);
  return 1;
}

TEST_F(MomentsTest, FieldExitDeletesItsRow) {
  item_set_function(first, 1, delete_emptied_row);
  for (int r = 0; r < 3; ++r) region_put_text(rg, r, 0, "n" + std::to_string(r));
  keys.push(kc_down);  // row 1
  for (int i = 0; i < 5; ++i) keys.push(kc_del);
  keys.push(kc_tab);
  keys.push_probe([&] {
    EXPECT_EQ(region_cursor(), std::make_pair(1, 0));
    EXPECT_EQ(region_get_text(rg, 1, 0), "n2");
  });
  keys.push(kc_esc);
  form_run(2, f);
  EXPECT_EQ(region_get_text(rg, 0, 0), "n0");
  EXPECT_EQ(region_get_text(rg, 1, 0), "n2");
  EXPECT_EQ(region_get_text(rg, 2, 0), "");
}

// The events the first cell's leave moment was told of.
std::vector<event_code> g_left_with;
int note_leave(kit_call& c) {
  g_left_with.push_back(c.event);
  return 1;
}

TEST_F(MomentsTest, LeaveMomentsHearWhichWayTheCursorGoes) {
  struct Case {
    key_code key;
    int start_row;
    event_code told;
  };
  const std::vector<Case> cases = {
      {kc_down, 1, ev_next},      {kc_up, 1, ev_previous},   {kc_tab, 1, ev_next},
      {kc_back_tab, 1, ev_previous}, {kc_pgdn, 1, ev_next},  {kc_pgup, 1, ev_previous},
      {kc_f10, 1, ev_accept},     {kc_esc, 1, ev_escape},
  };
  item_set_function(first, 1, note_leave);
  for (const Case& c : cases) {
    g_left_with.clear();
    region_goto(rg, c.start_row, 0);
    keys.push(c.key);
    keys.push(kc_esc);
    form_run(2, f);
    ASSERT_FALSE(g_left_with.empty()) << c.key;
    EXPECT_EQ(g_left_with.front(), c.told) << c.key;
  }
}

int escape_form(kit_call& c) { return form_set_event(c.frm, ev_escape); }

TEST_F(MomentsTest, RowExitCanEndTheForm) {
  item_set_function(rg, 4, escape_form);
  keys.push(kc_down);  // leaves row 0: the form ends
  keys.push_text("never typed");
  EXPECT_EQ(form_run(2, f), ev_escape);
  EXPECT_EQ(keys.pending(), 11u);
}

TEST_F(MomentsTest, RefusedFormEntryEndsItAtOnce) {
  form_set_function(f, 1, refuse_counted);
  keys.push_text("x");
  g_calls = 0;
  EXPECT_EQ(form_run(0, f), ev_escape);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(keys.pending(), 1u);
}

// A key handler that refills the buffer as a record editor's paging does.
int page_in(kit_call& c) {
  std::fill(g_record.begin(), g_record.end(), 0);
  std::memcpy(g_record.data(), "B-2", 3);
  std::memcpy(g_record.data() + 6, "555", 3);
  return form_show_data(c.frm);
}

TEST_F(MomentsTest, ShowDataDropsTheEntryAndShowsTheBuffer) {
  evt_key_bind(evt_kit_table(kit_table::form), kc_pgdn, page_in);
  keys.push_text("typed");
  keys.push(kc_pgdn);
  keys.push_probe([&] {
    EXPECT_EQ(field_get_text(id), "B-2");
    EXPECT_EQ(screen.text_at(2, 4, 5), "B-2  ");
    EXPECT_EQ(screen.text_at(3, 4, 8), "555     ");
  });
  keys.push(kc_esc);
  form_run(0, f);
  evt_key_bind(evt_kit_table(kit_table::form), kc_pgdn, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data())), "B-2");
}

int leave_unchecked(kit_call& c) {
  form_set_kit_flags(c.frm, kf_unchecked, true);
  return form_set_event(c.frm, ev_accept);
}

TEST_F(MomentsTest, FlagEightSkipsTheChecksOfTheNextExit) {
  item_set_function(id, 2, refuse_counted);
  form_set_function(f, 3, refuse_counted);
  evt_key_bind(evt_kit_table(kit_table::form), kc_f9, leave_unchecked);
  keys.push_text("abc");
  keys.push(kc_f10);  // refused
  keys.push(kc_f9);   // flag 8: accepted without the validators
  EXPECT_EQ(form_run(0, f), ev_accept);
  evt_key_bind(evt_kit_table(kit_table::form), kc_f9, nullptr);
  EXPECT_EQ(field_get_text(id), "abc");
  // The next run checks again.
  keys.push(kc_f10);
  keys.push(kc_esc);
  EXPECT_EQ(form_run(0, f), ev_escape);
}

class MenuActionsTest : public KitTest {};

TEST_F(MenuActionsTest, FormCallEndsTheMenuWithTheFormsValueAndCheckMarksToggle) {
  form* m = form_create(form_kind::menu, 0, 0, 5, 30, 0x70, border_style(1), 0, 0);
  item* check = item_create_menu_item(m, 0, 2, "Check");
  item* call = item_create_menu_item(m, 1, 2, "Form");
  item_set_action(check, "CHECKMARK");
  form* target = form_create(form_kind::data, 5, 5, 5, 30, 0x1F, border_style(1), 0, 0);
  item* fld = item_create_field(target, 0, 0, "XXX", ft_text);
  form_set_values(target, 0, 32005);
  item_set_action(call, "FORMCALL");
  item_set_target(call, target);
  keys.push(kc_enter);  // check mark on
  keys.push_probe([&] {
    EXPECT_TRUE(item_checked(check));
    EXPECT_EQ(screen.at(1, 2).ch, 251);
  });
  keys.push(kc_enter);  // off again
  keys.push_probe([&] { EXPECT_FALSE(item_checked(check)); });
  keys.push(kc_down);
  keys.push(kc_enter);  // runs the form
  keys.push_probe([&] { EXPECT_TRUE(form_shown(target)); });
  keys.push_text("abc");
  keys.push(kc_enter);  // its last field: accepts
  EXPECT_EQ(menu_run(0, m), 32005);
  EXPECT_EQ(field_get_text(fld), "abc");
  EXPECT_FALSE(form_shown(target));
  EXPECT_FALSE(form_shown(m));
}

}  // namespace
}  // namespace qv::kit::testing
