/*
 * Builds windows, menus and forms from compiled libraries and checks what the kit holds
 * afterwards. The first test goes through the program's own objects; the others compile a few
 * lines of library source into a scratch file, read it and look at one rule, such as name binding,
 * record sizes or help keywords. Function names stored in a library become calls only through a
 * table passed to the read, and the bound functions note their runs in a shared list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "screenkit/function_table.h"
#include "screenkit/library.h"
#include "screenkit/library_objects.h"
#include "tests/screenkit/fixture_library.h"
#include "tools/vvdc/program_objects.h"

namespace qv::screenkit {
namespace {

// A function table that counts the calls of each name.
std::vector<std::string> calls;
// Only makes a name resolvable and adds nothing to calls; the counting is done by named.
int record_call(kit::kit_call&) { return 1; }

// A table entry is a plain function pointer and can't carry data, so the number is a template
// argument and each N gives a function of its own.
template <int N>
int named(kit::kit_call&) {
  calls.push_back("fn" + std::to_string(N));
  return 1;
}

class ObjectsTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    testing::LibraryTest::SetUp();
    // The list is global, and tests run in one process would otherwise see the calls of earlier
    // ones.
    calls.clear();
  }
};

// Every form, menu and window the program loads, from the built library, with record buffers
// of exactly the sizes the program's layouts give.
TEST_F(ObjectsTest, EveryProgramObjectLoadsWithItsRealBuffer) {
  auto lib = dl_open(program_library());
  ASSERT_NE(lib, nullptr);
  std::vector<function_entry> table;
  for (const auto& b : vvdc::bound_names()) table.push_back({b.name, record_call});
  // The null name ends the table. The readers get a pointer without a length, so a table lacking
  // this row would be searched past its end.
  table.push_back({nullptr, nullptr});

  for (const auto& o : vvdc::program_objects()) {
    SCOPED_TRACE(o.name);
    if (o.kind == ObjectKind::window) {
      kit::window* w = lib_read_window(o.name, nullptr, *lib);
      ASSERT_NE(w, nullptr) << kit::kit_error;
      kit::win_remove(w);
    } else if (o.kind == ObjectKind::menu) {
      kit::form* m = dl_mnget(o.name, 1, table.data(), *lib);
      ASSERT_NE(m, nullptr) << kit::kit_error;
      // The lookup gives the index of the entry, so 0 or more means that the menu's action has a
      // function. An action missing from bound_names fails here.
      for (int i = 0; i < kit::form_item_count(m); ++i)
        EXPECT_GE(lib_lookup_function(kit::item_action(kit::form_item_by_index(m, i)), table.data()), 0);
      kit::form_free(m);
    } else {
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(o.buffer_size));
      kit::form* f = lib_read_form(o.name, buffer, table.data(), nullptr, *lib);
      ASSERT_NE(f, nullptr) << kit::kit_error;
      // The size must match exactly. A larger buffer would load as well but would hide a layout
      // that no longer agrees with the form.
      EXPECT_EQ(kit::form_record_size(f), static_cast<std::size_t>(o.buffer_size));
      kit::form_free(f);
      // The form is freed before its buffer gets shorter. One byte less must then be refused,
      // which shows that the size is checked and not just assumed.
      buffer.pop_back();
      kit::kit_error = 0;
      EXPECT_EQ(lib_read_form(o.name, buffer, nullptr, nullptr, *lib), nullptr);
      EXPECT_EQ(kit::kit_error, kit::ke_buffer);
    }
  }
}

TEST_F(ObjectsTest, StoredNamesBindExactlyAndUnknownOnesStayEmpty) {
  // The second entry differs from the name in the library by one capital letter, so a lookup that
  // ignored case would bind it.
  const function_entry table[] = {{"enter_a", named<1>}, {"Enter_b", named<2>}, {nullptr, nullptr}};
  EXPECT_EQ(lib_lookup_function("enter_a", table), 0);
  EXPECT_EQ(lib_lookup_function("Enter_a", table), lookup_not_found);
  EXPECT_EQ(lib_lookup_function("", table), lookup_no_name);

  auto lib = dl_open(write_library(R"(
object "f"
  frame bottom=5 right=30
  item field top=0 left=0
    field type=0 length=3 name="a" fn0="enter_a"
    picture "XXX"
  item field top=1 left=0
    field type=0 length=3 name="b" fn0="enter_b"
    picture "XXX"
  end
)"));
  kit::form* f = lib_read_form("f", {}, table, nullptr, *lib);
  ASSERT_NE(f, nullptr);
  // Processing enters field a, which runs fn1. Enter then moves on to b, whose function stayed
  // unbound, and Esc ends the form, leaving a single call.
  keys.push(kit::kc_enter);
  keys.push(kit::kc_esc);
  kit::form_process(0, f);
  EXPECT_EQ(calls, std::vector<std::string>({"fn1"})) << "enter_b differs from Enter_b in case";
  kit::form_free(f);
}

TEST_F(ObjectsTest, WindowFunctionsBindOnlyWithATable) {
  const function_entry table[] = {{"shown", named<4>}, {nullptr, nullptr}};
  auto lib = dl_open(write_library(R"(
object "w"
  frame bottom=2 right=20 border=1
  head fn4="shown"
  item text
    text "x"
  end
)"));
  kit::window* plain = lib_read_window("w", nullptr, *lib);
  ASSERT_NE(plain, nullptr);
  // The name is kept even when no table is given. What the source calls fn4 is function 1 of the
  // kit's window.
  EXPECT_EQ(kit::win_function_name(plain, 1), "shown");
  kit::win_show(plain);
  EXPECT_TRUE(calls.empty());
  // Reads the same object a second time while the first window still exists; only the table makes
  // the difference.
  kit::window* bound = lib_read_window("w", table, *lib);
  kit::win_show(bound);
  EXPECT_EQ(calls, std::vector<std::string>({"fn4"}));
  kit::win_remove(plain);
  kit::win_remove(bound);
}

TEST_F(ObjectsTest, BareItemHeadsCountAndBuildNothing) {
  auto lib = dl_open(write_library(R"(
object "f"
  frame bottom=4 right=30
  item text top=0 left=0
    text "before"
  item kind=6 top=1 left=0
  item kind=9
  item text top=2 left=0
    text "after"
  end
)"));
  // The items of kind 6 and 9 have a head but no body. The reader must step over them and still
  // count them, or the text "after" would be lost.
  kit::form* f = lib_read_form("f", {}, nullptr, nullptr, *lib);
  ASSERT_NE(f, nullptr) << kit::kit_error;
  kit::fm_up(f);
  // The text is read from the renderer, so the page has to be brought to it first.
  kit::screen_refresh();
  EXPECT_EQ(screen.text_at(0, 0, 6), "before");
  EXPECT_EQ(screen.text_at(2, 0, 5), "after");
  kit::form_free(f);
}

// Neighbouring option buttons of one group share one byte. The text item leaves the run of a, b
// and c whole, but the field before "e" breaks the run of group 2, so "e" gets a byte of its own.
// With 2 characters and a NUL for the field that makes 1 + 1 + 3 + 1 = 6.
TEST_F(ObjectsTest, OptionButtonsOfOneGroupShareOnePlace) {
  auto lib = dl_open(write_library(R"(
object "runs"
  frame bottom=8 right=30
  item field top=0 left=0
    field type=14 group=1 char1='a'
  item text top=0 left=5
    text "texts do not break a run"
  item field top=1 left=0
    field type=14 group=1 char1='b'
  item field top=2 left=0
    field type=14 group=1 char1='c'
  item field top=3 left=0
    field type=14 group=2 char1='d'
  item field top=4 left=0
    field type=0 length=2
    picture "XX"
  item field top=5 left=0
    field type=14 group=2 char1='e'
  end
)"));
  kit::form* f = lib_read_form("runs", {}, nullptr, nullptr, *lib);
  ASSERT_NE(f, nullptr) << kit::kit_error;
  // Group 1 (three buttons), group 2 (one), the text field (3), the lone button of group 2.
  EXPECT_EQ(kit::form_record_size(f), 1u + 1u + 3u + 1u);
  kit::form_free(f);
}

TEST_F(ObjectsTest, VirtualSizeOnlyWithItsOption) {
  auto lib = dl_open(write_library(R"(
object "plain"
  frame bottom=9 right=29 border=1 virtual_rows=40 virtual_cols=60
  end
object "virtual"
  frame bottom=9 right=29 border=1 virtual_rows=40 virtual_cols=60
  head options=0x200 view_rows=8 view_cols=28
  end
)"));
  kit::form* plain = lib_read_form("plain", {}, nullptr, nullptr, *lib);
  kit::form* virt = lib_read_form("virtual", {}, nullptr, nullptr, *lib);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(virt, nullptr);
  // Rows 0 to 9 are 10, less 2 for the border. The virtual size stands in both sources but counts
  // only where the head sets option 0x200, which gives 40 rows.
  EXPECT_EQ(kit::win_rows(kit::form_window(plain)), 8);
  EXPECT_EQ(kit::win_rows(kit::form_window(virt)), 40);
  kit::form_free(plain);
  kit::form_free(virt);
}

TEST_F(ObjectsTest, HelpKeywordsFromTheHelpFileTakeAStar) {
  auto lib = dl_open(write_library(R"(
object "f"
  frame bottom=4 right=30
  head help="FORM KEY" options=0x800
  item field top=0 left=0
    field type=0 length=2 name="starred" help="FIELD KEY" options=0x1
    picture "XX"
  item field top=1 left=0
    field type=0 length=2 name="plain" help="Shown as it is"
    picture "XX"
  end
object "g"
  frame bottom=4 right=30
  head help="AS IS"
  end
)"));
  kit::form* f = lib_read_form("f", {}, nullptr, nullptr, *lib);
  kit::form* g = lib_read_form("g", {}, nullptr, nullptr, *lib);
  ASSERT_NE(f, nullptr);
  // The star marks a keyword to be looked up in the help file, as in "*STORE ID". Option 0x800
  // asks for it on a form and 0x1 on a field; without the option the text stays as written.
  EXPECT_EQ(kit::form_help(f), "*FORM KEY");
  EXPECT_EQ(kit::form_help(g), "AS IS");
  EXPECT_EQ(kit::item_help(kit::form_item_by_name(f, "starred")), "*FIELD KEY");
  EXPECT_EQ(kit::item_help(kit::form_item_by_name(f, "plain")), "Shown as it is");
  EXPECT_NE(kit::form_flags(f) & 0x8000u, 0u);
  kit::form_free(f);
  kit::form_free(g);
}

TEST_F(ObjectsTest, AFormKeepsItsLibraryEntryUntilFreed) {
  const std::string p = write_library("object \"f\"\n frame bottom=2 right=9\n end\n");
  auto lib = dl_open(p);
  kit::form* f = lib_read_form("f", {}, nullptr, nullptr, *lib);
  ASSERT_NE(f, nullptr);
  // Closing gives up only the caller's hold. The form still counts as a user of the library, so
  // the count falls to 0 when the form is freed.
  dl_close(std::move(lib));
  EXPECT_EQ(lib_use_count(p), 1);
  kit::form_free(f);
  EXPECT_EQ(lib_use_count(p), 0);
}

}  // namespace
}  // namespace qv::screenkit
