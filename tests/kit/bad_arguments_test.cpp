// Bad sizes, positions and handles given to the kit: each is refused or clipped, and nothing
// is read or written outside the kit's own storage (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "tests/kit/kit_fixture.h"

namespace qv::kit::testing {
namespace {

class BadArgumentsTest : public KitTest {};

// Sets the next-item event and then returns 0 to refuse, so the form is told to stay open and move
// on at once. In a form with nothing to move to, the search for the next item has to end by
// itself.
int refuse_and_move_on(kit_call& c) {
  form_set_event(c.frm, ev_next);
  return 0;
}

// The form holds a plain text item and no field, so no key has an item to act on. F10 is refused
// by the slot 3 function and the run goes on until Escape, which that function does not hold back.
TEST_F(BadArgumentsTest, FormWithoutItemsToVisit) {
  form* f = form_create(form_kind::data, 2, 2, 5, 30, 0x1F, border_style(1), 0, 0);
  item_create_text(f, 0, 0, "Nothing to type here", 0);
  form_set_function(f, 3, refuse_and_move_on);  // refuses and asks for the next item
  keys.push(kc_f10);
  keys.push(kc_tab);
  keys.push(kc_f7);  // a region key with no region
  keys.push(kc_esc);
  EXPECT_EQ(form_run(0, f), ev_escape);
  EXPECT_EQ(form_current_field(f), nullptr);
}

TEST_F(BadArgumentsTest, KitTablesOutOfRange) {
  const auto bogus = static_cast<kit_table>(9);
  // Cleared first, so that the ke_argument seen below comes from these calls and not from an
  // earlier test step.
  kit_error = 0;
  EXPECT_EQ(evt_kit_table(bogus), nullptr);
  event_table* t = evt_table_define(4, nullptr);
  EXPECT_EQ(evt_set_kit_table(bogus, t), nullptr);
  EXPECT_EQ(kit_error, ke_argument);
  // The refused table must not have ended up in a real slot either.
  EXPECT_NE(evt_kit_table(kit_table::help), t);
}

TEST_F(BadArgumentsTest, PositionsFarOffTheWindow) {
  // With a size of 2, INT_MAX + 2 does not fit an int, so a range check that adds first would go
  // wrong here.
  for (int at : {INT_MAX, INT_MIN + 1}) {
    EXPECT_EQ(win_define(at, 0, 2, 2, 0x07, nullptr), nullptr);
    EXPECT_EQ(win_define(0, at, 2, 2, 0x07, nullptr), nullptr);
  }
  window* w = win_define(0, 0, 5, 20, 0x07, nullptr);
  win_show(w);
  const std::string before = screen.dump();
  // -2 lies just off the edge: "text" at column -2 covers columns -2 to 1, so no more than "xt"
  // could fall inside the window.
  for (int at : {INT_MAX, INT_MAX - 1, INT_MIN, -2}) {
    win_put_text_at(w, 0, at, "text");
    win_put_text_attr(w, at, 0, "text", 0x70);
    win_put_text_attr(w, 1, at, "text", 0x70);
    win_cursor_move(w, at, at);
    win_put_text(w, "xy");
  }
  // A refused cursor move may leave "xy" inside the window. Clearing it first means that a
  // difference from the earlier dump points to text that strayed outside.
  win_clear(w);
  EXPECT_EQ(screen.dump(), before);

  form* f = form_create(form_kind::data, 2, 2, 8, 40, 0x1F, border_style(1), 0, 0);
  for (int at : {INT_MAX, INT_MIN}) {
    EXPECT_EQ(item_create_text(f, 0, at, "far", 0), nullptr);
    EXPECT_EQ(item_create_box(f, at, 0, 3, 3, 0, border_style(1)), nullptr);
    EXPECT_EQ(item_create_field(f, at, 0, "XX", ft_text), nullptr);
    EXPECT_EQ(item_create_line(f, 0, at, 5, 4, 0, border_style(1)), nullptr);
  }
  // The refused items must leave the form fit to be shown.
  EXPECT_EQ(fm_up(f), 1);
}

TEST_F(BadArgumentsTest, GroupOfItemsThatBelongToNoForm) {
  // Items can sit on a bare window, but linking a group needs a form, so the call returns 0 and
  // sets ke_argument.
  window* w = win_define(0, 0, 5, 20, 0x07, nullptr);
  item* a = item_create_text(w, 0, 0, "a", 0);
  item* b = item_create_text(w, 1, 0, "b", 0);
  kit_error = 0;
  EXPECT_EQ(item_link_group(a, b), 0);
  EXPECT_EQ(kit_error, ke_argument);
}

TEST_F(BadArgumentsTest, TheKitsOwnWindowsCannotBeRemovedFromUnderIt) {
  window* help = kit_help_window();
  EXPECT_EQ(win_remove(help), 0);
  EXPECT_EQ(kit_error, ke_argument);
  form* f = form_create(form_kind::data, 2, 2, 6, 40, 0x1F, border_style(1), 0, 0);
  item* fld = item_create_field(f, 0, 0, "XXXX", ft_text);
  item_set_help(fld, "Plain help");
  choice_list* l = choice_list_create(fld, 10, 10, 5, 10, border_style(1), "*LIST");
  auto choices = memory_file_of("*LIST\none\ntwo\n");
  bind_memfiles(f, choices.get());
  // A list window is the list's: removing it is refused too.
  EXPECT_EQ(win_remove(choice_list_window(l)), 0);
  std::string seen;
  keys.push(kc_esc);  // the list
  keys.push(kc_f1);
  // Read while the help is up, since the next Escape closes it. Finding the text shows that the
  // help window still works after the refused removal.
  keys.push_probe([&] { seen = screen.text_at(13, 10, 10); });
  keys.push(kc_esc);  // the help
  keys.push(kc_esc);  // the form
  EXPECT_EQ(form_run(0, f), ev_escape);
  EXPECT_EQ(seen, "Plain help");
}

TEST_F(BadArgumentsTest, FieldLengthChangedWhileItIsTypedIn) {
  form* f = form_create(form_kind::data, 2, 2, 6, 60, 0x1F, border_style(1), 0, 0);
  item* fld = item_create_field(f, 0, 0, "", ft_text);  // no picture: as long as the field
  field_set_length(fld, 2);
  keys.push_text("a");
  // The probe runs inside form_run, in the middle of the entry, so the editing begun at length 2
  // has to follow the field to 40.
  keys.push_probe([&] { field_set_length(fld, 40); });
  keys.push_text(std::string(45, 'x'));  // more than the field takes
  // 1 typed "a" plus 39 of the 45 x's fill the 40 places, and the last 6 are dropped.
  keys.push_probe([&] { EXPECT_EQ(field_get_text(fld), "a" + std::string(39, 'x')); });
  keys.push(kc_esc);
  EXPECT_EQ(form_run(0, f), ev_escape);
}

TEST_F(BadArgumentsTest, FreeingAMenuFreesEverySubMenuItOwns) {
  form* top = form_create(form_kind::menu, 0, 0, 5, 30, 0x70, border_style(1), 0, 0);
  const std::vector<std::string> names = {"one", "two", "three"};
  for (const std::string& n : names) {
    form* sub = form_create(form_kind::menu, 3, 5, 4, 20, 0x70, border_style(1), 0, 0);
    form_set_name(sub, n);
    form_set_owner(sub, top);
  }
  ASSERT_EQ(form_free(top), 1);
  // Looked up by name, because the pointers to the sub menus are no longer valid once their owner
  // is freed.
  for (const std::string& n : names) EXPECT_EQ(form_find(n), nullptr) << n;
}

// -1 means the action never ran, 0 that form_free refused, 1 that the owner was freed.
int g_freed = -1;
int free_the_owner(kit_call& c) {
  g_freed = form_free(form_previous(c.frm));
  return 1;
}

// Freeing an owner frees its sub menus with it, so freeing "top" from an action of "sub" would
// take away the very menu that menu_run is working on. The refusal has to hold even though "top"
// itself is not running.
TEST_F(BadArgumentsTest, AnOwnerCannotBeFreedWhileItsSubMenuRuns) {
  form* top = form_create(form_kind::menu, 0, 0, 5, 30, 0x70, border_style(1), 0, 0);
  item_set_name(item_create_menu_item(top, 0, 1, "Sub"), "sub");
  form_set_name(top, "top");
  form* sub = form_create(form_kind::menu, 3, 5, 4, 20, 0x70, border_style(1), 0, 0);
  item_set_function(item_create_menu_item(sub, 0, 1, "Free"), item_slot_action, free_the_owner);
  form_set_owner(sub, top);
  form_set_links(sub, "top", "");
  keys.push(kc_enter);
  keys.push(kc_esc);
  g_freed = -1;
  EXPECT_EQ(menu_run(0, sub), ev_escape);  // run on its own, its owner idle
  EXPECT_EQ(g_freed, 0);
  EXPECT_EQ(form_name(top), "top");
}

}  // namespace
}  // namespace qv::kit::testing
