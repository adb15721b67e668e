// The function table: the names the screen library compiler checks the library against, in
// ASCII order and ended by nulls, and every function name stored in the built library bound.
#include "ui/function_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/kit/kit_form.h"
#include "platform/kit/kit_window.h"
#include "screenkit/function_table.h"
#include "screenkit/library.h"
#include "screenkit/library_objects.h"
#include "tests/kit/kit_fixture.h"
#include "tools/vvdc/program_objects.h"

namespace qv::ui::testing {
namespace {

// Checks the function table from two sides: entry by entry against the compiler's own list, and as
// a set against the names stored in the built library. For the second, the fixture gathers
// function names from each loaded menu and form, its items and their region columns, and the test
// compares that set with the table's names. Both tests take bound_function_count as the number of
// entries before the null one.
TEST(FunctionTable, IsTheCompilersListInAsciiOrderEndedByNulls) {
  const auto names = vvdc::bound_names();
  // Stops here on a mismatch, because the loop indexes the table by the list's size and a longer
  // list would run past its end.
  ASSERT_EQ(names.size(), bound_function_count);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_STREQ(function_table[i].name, names[i].name);
    EXPECT_NE(function_table[i].fn, nullptr) << names[i].name;
    if (i > 0) {
      // The std::string on the left makes this compare characters, not addresses; the strict order
      // also rules out duplicates.
      EXPECT_LT(std::string(function_table[i - 1].name), function_table[i].name);
    }
  }
  EXPECT_EQ(function_table[bound_function_count].name, nullptr);
  EXPECT_EQ(function_table[bound_function_count].fn, nullptr);
}

class LibraryNames : public kit::testing::KitTest {
 protected:
  std::set<std::string> stored;
  void keep(std::string_view name) {
    // Empty slots and the kit's own actions are left out, or the final equality would demand table
    // entries for them.
    if (!name.empty() && !screenkit::is_kit_action(name)) stored.insert(std::string(name));
  }
  void keep_item(kit::item* it) {
    for (int slot = 0; slot < 5; ++slot) keep(kit::item_function_name(it, slot));
    if (kit::item_kind_of(it) == kit::item_kind::menu_item || kit::item_kind_of(it) == kit::item_kind::action)
      keep(kit::item_action(it));
    // A region's columns are items themselves, so they go through the same walk.
    if (kit::item_kind_of(it) == kit::item_kind::region)
      for (int col = 0; col < kit::region_column_count(it); ++col) keep_item(kit::region_item_at(it, col));
  }
};

TEST_F(LibraryNames, EveryStoredNameBindsAndEveryBoundNameIsUsed) {
  // A copy of its own: parallel tests would meet each other's read locks.
  std::filesystem::copy_file(QV_TEST_BINARY_DIR "/data/qvscreen.vvd", dir / "qvscreen.vvd");
  auto lib = screenkit::dl_open((dir / "qvscreen.vvd").string());
  ASSERT_NE(lib, nullptr);
  for (const auto& o : vvdc::program_objects()) {
    SCOPED_TRACE(o.name);
    if (o.kind == screenkit::ObjectKind::window) continue;  // read without a table
    kit::form* f = o.kind == screenkit::ObjectKind::menu
                       ? screenkit::dl_mnget(o.name, 1, function_table, *lib)
                       : screenkit::lib_read_form(o.name, {}, function_table, nullptr, *lib);
    ASSERT_NE(f, nullptr) << kit::kit_error;
    for (int slot = 0; slot < 6; ++slot) keep(kit::form_function_name(f, slot));
    for (int i = 0; i < kit::form_item_count(f); ++i) keep_item(kit::form_item_by_index(f, i));
    // The form can go now, since keep stored copies of its names.
    kit::form_free(f);
  }
  for (const std::string& name : stored)
    EXPECT_GE(screenkit::lib_lookup_function(name, function_table), 0) << name << " is not bound";
  std::set<std::string> bound;
  for (std::size_t i = 0; i < bound_function_count; ++i) bound.insert(function_table[i].name);
  // Also catches the reverse case: with stored {a} and bound {a, b}, the lookups above pass but
  // this fails on b.
  EXPECT_EQ(stored, bound);
}

}  // namespace
}  // namespace qv::ui::testing
