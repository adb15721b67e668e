// The main menu's own keys and the run dialog: Escape on the menu, the activity asked for and
// confirmed, F8 for store mode and the F8 binding given back on every way out.
#include "engine/run_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/kit/kit_events.h"
#include "records/db_tables.h"
#include "records/table_operations.h"
#include "screenkit/kit_calls.h"
#include "tests/ui/ui_fixture.h"
#include "ui/menu_actions.h"

namespace qv::ui::testing {
namespace {

class Dialog : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    kit::fm_up(a().main_menu);
  }
  kit::kit_function form_f8() const { return kit::evt_key_find(kit::evt_kit_table(kit::kit_table::form), kit::kc_f8); }
};

TEST_F(Dialog, EscapeOnTheMenuAnsweredNoKeepsItAndYesEndsIt) {
  key(kit::kc_esc);
  expect_box("Do you wish to quit Quorvane", 'n');
  key(kit::kc_esc);
  expect_box("Do you wish to quit Quorvane", 'y');
  EXPECT_EQ(screenkit::must_run_menu(0, a().main_menu, __LINE__, "test"), kit::ev_accept);
  EXPECT_EQ(keys.dry_waits(), 0);
}

TEST_F(Dialog, TheActivityIsShownAndANoRunsNothing) {
  ASSERT_EQ(records::db_open_all(), 0);
  activity("NIGHT", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
  records::db_close_all();
  type("night\r\r");  // the id, then the name field below it
  expect_shown("ABCDEFGHIJKLMNOPQRSTUVWXY");
  expect_shown("ABCDEFGHIJKLMNOPQRSTUVWXYZ", false);  // cut to the field's 25
  expect_shown("Start polling now");
  type("N\r");
  EXPECT_EQ(act(run_activity), 1);
  EXPECT_EQ(keys.dry_waits(), 0);
  EXPECT_TRUE(kit::win_shown(a().menu_window));
  EXPECT_FALSE(fs::exists(tmp_ / "LXSITE00.LOG")) << "nothing ran, nothing logged";
}

TEST_F(Dialog, AnActivityNotOnFileIsAskedAgain) {
  type("NONE\r");
  expect_box("Activity NONE is not on file", kit::kc_enter);
  key(kit::kc_esc);
  EXPECT_EQ(engine::run_dialog(), 0);
  EXPECT_EQ(keys.dry_waits(), 0);
}

TEST_F(Dialog, F8StartsStoreModeAtOnceAndTheMenuComesBack) {
  type("ZZ");  // an id not on file is not asked about
  key(kit::kc_f8);
  keys.push_probe([&] { EXPECT_FALSE(kit::win_shown(a().menu_window)) << "the menu is hidden while store mode runs"; });
  // No port can be opened here, so store mode ends at once (-34).
  EXPECT_EQ(engine::run_dialog(), -34);
  EXPECT_EQ(engine::store_mode_wanted, 1);
  EXPECT_EQ(keys.dry_waits(), 0);
  EXPECT_TRUE(kit::win_shown(a().menu_window));
  EXPECT_EQ(form_f8(), nullptr) << "F8 is what it was before the dialog";
}

TEST_F(Dialog, AfterEscapeF8OnTheSettingsFormDoesWhatItDidBefore) {
  key(kit::kc_esc);
  EXPECT_EQ(act(run_activity), 1);
  EXPECT_EQ(engine::store_mode_wanted, 0);
  EXPECT_EQ(form_f8(), nullptr);
  // A binding of someone else's is given back as it was.
  kit::evt_key_bind(kit::evt_kit_table(kit::kit_table::form), kit::kc_f8, kit::key_accept);
  key(kit::kc_esc);
  EXPECT_EQ(engine::run_dialog(), 0);
  EXPECT_EQ(form_f8(), kit::key_accept);
  kit::evt_key_bind(kit::evt_kit_table(kit::kit_table::form), kit::kc_f8, nullptr);
  key(kit::kc_esc);  // the port's list
  key(kit::kc_f8);
  key(kit::kc_esc);
  EXPECT_EQ(act(store_setup), 1);
  EXPECT_EQ(engine::store_mode_wanted, 0);
  EXPECT_EQ(keys.dry_waits(), 0);
}

TEST_F(Dialog, TablesThatCannotBeOpenedEndTheActionBeforeAnythingIsShown) {
  std::ofstream(tmp_ / "QVSTORES.IDX", std::ios::binary) << "not an index";
  std::ofstream(tmp_ / "QVSTORES.DAT", std::ios::binary) << "";
  EXPECT_EQ(act(run_activity), -53);
  EXPECT_FALSE(reports.empty());
  EXPECT_FALSE(on_screen("Run an Activity"));
}

}  // namespace
}  // namespace qv::ui::testing
