// The maintenance editors on the real forms of the screen library, driven by scripted keys as
// the operator would type them, with the key tables, bound functions and validators of the
// program; what they leave on file is read back through the tables or by qvdb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "records/db_tables.h"
#include "records/form_buffers.h"
#include "records/record_layouts.h"
#include "records/table_operations.h"
#include "tests/ui/ui_fixture.h"
#include "ui/menu_actions.h"

namespace qv::ui::testing {
namespace {

using records::setup_record;

class Editors : public UiTest {
 protected:
  // Seeds records with the tables open, then closes them as the editors expect to find them.
  template <class Fill>
  void seed(Fill fill) {
    ASSERT_EQ(records::db_open_all(), 0);
    fill();
    records::db_close_all();
  }
  void line_settings(const char* port, std::int32_t baud, char connect) {
    setup_record s = setup_record::decode(a().settings);
    set_text(s.port, port);
    s.baud_rate = baud;
    s.connect = connect;
    s.encode(a().settings);
  }
  // A table's record by id, read after the editor closed its tables.
  template <class R>
  R on_file(int table, const std::string& id) {
    EXPECT_EQ(records::db_open_all(), 0);
    EXPECT_EQ(records::db_find(id, table), 0) << id;
    const R r = R::decode(records::table_record(table));
    records::db_close_all();
    return r;
  }
  bool is_on_file(int table, const std::string& id) {
    EXPECT_EQ(records::db_open_all(), 0);
    const bool found = records::db_find(id, table) == 0;
    records::db_close_all();
    return found;
  }
  // Nothing waited for a key that the script did not give (no unexpected box).
  void expect_script_kept() { EXPECT_EQ(keys.dry_waits(), 0) << screen_text(); }
};

TEST_F(Editors, StoreSevenIsStore007WithThisPCsLine) {
  line_settings("COM2", 9600, 'Y');
  type("7\r");
  expect_shown("007");
  type("Harbour Street");
  key(kit::kc_f10);
  key(kit::kc_esc);
  EXPECT_EQ(act(upd_store), 1);
  expect_script_kept();
  const std::string dump = qvdb_dump("stores");
  EXPECT_NE(dump.find("store 007\n  name            Harbour Street\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  port            COM2\n  connect         Y\n  baud_rate       9600\n"), std::string::npos) << dump;
}

// The settings' default line is the byte 1 (a direct cable); the store's field takes Y or N.
TEST_F(Editors, ANewStoreWithTheDefaultSettingsIsSavedAsADirectLine) {
  type("7\rHarbour");
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  EXPECT_EQ(on_file<records::store_record>(records::QVSTORES, "007").connect, 'Y');
}

TEST_F(Editors, F9PutsThisPCsLineIntoTheStore) {
  seed([&] { store_on_file("007", "Harbour"); });
  line_settings("COM3", 19200, 'Y');
  type("7\r");
  key(kit::kc_f9);
  expect_shown("COM3");
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  const auto r = on_file<records::store_record>(records::QVSTORES, "007");
  EXPECT_EQ(records::text_of(r.port), "COM3");
  EXPECT_EQ(r.baud_rate, 19200);
  EXPECT_EQ(r.connect, 'Y');
}

TEST_F(Editors, PgDnPastTheLastStoreSaysSoAndKeepsItOnTheForm) {
  seed([&] {
    store_on_file("001", "One");
    store_on_file("002", "Two");
  });
  type("2\r");
  key(kit::kc_pgdn);
  expect_box("No more Stores on file", kit::kc_enter);
  expect_shown("Two");
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
}

TEST_F(Editors, F6OnAStoreNeverPolled) {
  seed([&] { store_on_file("007", "Harbour"); });
  type("7\r");
  key(kit::kc_f6);
  expect_box("Never polled", kit::kc_enter);
  expect_shown("Never polled", false);
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  EXPECT_FALSE(kit::win_shown(a().id_key_help) || kit::win_shown(a().store_key_help))
      << "the editor's key bar goes with it";
}

TEST_F(Editors, F4OnTheIdCopiesTheStoreUnderTheIdAsked) {
  seed([&] { store_on_file("012", "Mill Lane"); });
  type("12\r");
  key(kit::kc_back_tab);  // back to the id
  key(kit::kc_f4);
  expect_shown("Copy this record as:");
  type("7\r");
  expect_shown("007");
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  EXPECT_EQ(records::text_of(on_file<records::store_record>(records::QVSTORES, "007").name), "Mill Lane");
  EXPECT_TRUE(is_on_file(records::QVSTORES, "012"));
}

TEST_F(Editors, F4OnAChangedRecordAsksToSaveItFirst) {
  seed([&] { store_on_file("012", "Mill Lane"); });
  type("12\r");
  retype("Mill Lane North\t");
  key(kit::kc_back_tab);
  key(kit::kc_back_tab);
  key(kit::kc_f4);
  expect_box("Record must be saved before duplicating", kit::kc_enter);
  key(kit::kc_esc);
  expect_box("Save Changes", 'n');
  act(upd_store);
  expect_script_kept();
  EXPECT_FALSE(is_on_file(records::QVSTORES, "007"));
  EXPECT_EQ(records::text_of(on_file<records::store_record>(records::QVSTORES, "012").name), "Mill Lane");
}

TEST_F(Editors, F7DeletesTheStoreAndQvdbNoLongerFindsIt) {
  seed([&] {
    store_on_file("001", "One");
    store_on_file("002", "Two");
  });
  type("1\r");
  key(kit::kc_f7);
  expect_box("Delete record", 'y');
  expect_shown("Two");  // the next one takes its place
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  const std::string dump = qvdb_dump("stores");
  EXPECT_EQ(dump.find("store 001"), std::string::npos) << dump;
  EXPECT_NE(dump.find("store 002"), std::string::npos) << dump;
}

TEST_F(Editors, ChangesOnTheFormAreSavedByAnAcceptOnItsIdField) {
  seed([&] { store_on_file("007", "Harbour"); });
  type("7\r");
  retype("Harbour Street\t");
  key(kit::kc_back_tab);
  key(kit::kc_back_tab);
  key(kit::kc_f10);  // from the id field: its exit must not read the record over the changes
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  EXPECT_EQ(records::text_of(on_file<records::store_record>(records::QVSTORES, "007").name), "Harbour Street");
}

TEST_F(Editors, EscapeWithAnotherIdTypedLeavesWithoutAsking) {
  seed([&] { store_on_file("007", "Harbour"); });
  type("7\r");
  key(kit::kc_back_tab);
  type("8");
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  EXPECT_FALSE(is_on_file(records::QVSTORES, "008"));
}

TEST_F(Editors, ABlankNameOnANewStoreIsRefused) {
  line_settings("COM1", 9600, 'Y');
  type("9\r");
  key(kit::kc_f10);
  expect_box("Store name cannot be blank", kit::kc_enter);
  type("Nine");
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  EXPECT_EQ(records::text_of(on_file<records::store_record>(records::QVSTORES, "009").name), "Nine");
}

// "N" is a modem line, as the engine takes it: it needs the number to dial.
TEST_F(Editors, AModemStoreNeedsItsDataPhone) {
  line_settings("COM1", 9600, 'N');
  type("9\rNine");
  key(kit::kc_f10);
  expect_box("Modem connection requires data phone number", kit::kc_enter);
  type("555-1234");  // the cursor is on the data phone now
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  const auto r = on_file<records::store_record>(records::QVSTORES, "009");
  EXPECT_EQ(records::text_of(r.mod_phone), "555-1234");
  EXPECT_EQ(r.connect, 'N');
}

TEST_F(Editors, SameNameRoundTripOnAFileList) {
  type("SEND1\rPrices\r");
  type("PRICES.DAT\t");  // the store's name: the hub's shown, to edit
  expect_cell(a().file_list_form, "file_list_sr", 0, 1, "PRICES.DAT");
  key(kit::kc_tab);  // left as it is: "<same>"
  expect_cell(a().file_list_form, "file_list_sr", 0, 1, "<same>");
  expect_shown("<same>");
  key(kit::kc_back_tab);  // back in: the full name again
  expect_cell(a().file_list_form, "file_list_sr", 0, 1, "PRICES.DAT");
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_file_list);
  expect_script_kept();
  const std::string dump = qvdb_dump("filelists");
  EXPECT_NE(dump.find("file            PRICES.DAT  <same>  N"), std::string::npos) << dump;
  const auto r = on_file<records::file_list_record>(records::QVFLISTS, "SEND1");
  EXPECT_EQ(records::text_of(r.sr[0].second_name), "PRICES.DAT");
}

TEST_F(Editors, ClearingTheFirstNameOfARowDeletesTheRow) {
  seed([&] {
    save_new<records::file_list_record>(records::QVFLISTS, "L1", [](records::file_list_record& r) {
      set_text(r.name, "One");
      set_text(r.sr[0].first_name, "A.DAT");
      set_text(r.sr[0].second_name, "A.DAT");
      r.sr[0].required = 'Y';
      set_text(r.sr[1].first_name, "B.DAT");
      set_text(r.sr[1].second_name, "B.DAT");
      r.sr[1].required = 'N';
    });
  });
  type("L1\r\r");  // into the rows
  retype("\t");    // row 0 emptied: B.DAT moves up and the cursor stays on it
  expect_shown("A.DAT", false);
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_file_list);
  expect_script_kept();
  const auto r = on_file<records::file_list_record>(records::QVFLISTS, "L1");
  EXPECT_EQ(records::text_of(r.sr[0].first_name), "B.DAT");
  EXPECT_EQ(records::text_of(r.sr[1].first_name), "");
}

TEST_F(Editors, EscapeOnAnEmptyRowsFlagLeavesTheForm) {
  type("L1\rList\r");
  type("A.DAT\t\t");  // to the flag
  key(kit::kc_down);  // the flag of the empty row below
  key(kit::kc_esc);   // one Escape leaves, after the question
  expect_box("Save Changes", 'n');
  act(upd_file_list);
  expect_script_kept();
  EXPECT_FALSE(is_on_file(records::QVFLISTS, "L1"));
}

TEST_F(Editors, F4InRowsCopiesARowBelowButNeverPushesTheLastOneOut) {
  seed([&] {
    save_new<records::file_list_record>(records::QVFLISTS, "TWO", [](records::file_list_record& r) {
      set_text(r.name, "Two");
      set_text(r.sr[0].first_name, "A.DAT");
      set_text(r.sr[1].first_name, "B.DAT");
    });
    save_new<records::file_list_record>(records::QVFLISTS, "FULL", [](records::file_list_record& r) {
      set_text(r.name, "Full");
      for (int i = 0; i < records::region_rows; ++i) set_text(r.sr[static_cast<std::size_t>(i)].first_name, "F" + std::to_string(i));
    });
  });
  type("TWO\r\r");
  key(kit::kc_f4);
  type("C");  // the cursor is on the copy's first column
  key(kit::kc_f10);
  type("FULL\r\r");
  key(kit::kc_f4);
  key(kit::kc_esc);  // nothing changed: no question
  act(upd_file_list);
  expect_script_kept();
  const auto two = on_file<records::file_list_record>(records::QVFLISTS, "TWO");
  EXPECT_EQ(records::text_of(two.sr[0].first_name), "A.DAT");
  EXPECT_EQ(records::text_of(two.sr[1].first_name), "C.DAT");
  EXPECT_EQ(records::text_of(two.sr[2].first_name), "B.DAT");
  const auto full = on_file<records::file_list_record>(records::QVFLISTS, "FULL");
  EXPECT_EQ(records::text_of(full.sr[1].first_name), "F1");
  EXPECT_EQ(records::text_of(full.sr[149].first_name), "F149");
}

TEST_F(Editors, AnEmptyStartTimeBecomesAsapAndChangesNothing) {
  seed([&] { activity("NIGHT", "Nightly"); });
  type("NIGHT\r\t\t");  // through the empty start time
  expect_shown("ASAP");
  key(kit::kc_esc);  // unchanged: no question
  act(upd_act_list);
  expect_script_kept();
  EXPECT_EQ(records::text_of(on_file<records::activity_record>(records::QVACTIVS, "NIGHT").beg_time), "");
}

TEST_F(Editors, EventRowsSayWhatIsWrong) {
  seed([&] {
    store_on_file("007", "Harbour");
    file_list("SEND1");
  });
  type("DAY\rDay\r\r\r\r\r");  // through the activity's fields into the rows
  type("9\t");
  expect_box("Store 009 is not on file", kit::kc_enter);
  retype("7\t\t\t");  // a store and no list: said when the row is left
  expect_box("Event must have a send or receive filelist", kit::kc_enter);
  key(kit::kc_up);
  expect_shown("007");
  type("\tSEND1\t");
  key(kit::kc_back_tab);
  key(kit::kc_back_tab);
  retype("");
  key(kit::kc_up);  // out of the rows with a list and no store
  expect_box("Event must have a store ID", kit::kc_enter);
  type("5\t");
  expect_box("Store 005 is not on file", kit::kc_enter);
  retype("7");
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_act_list);
  expect_script_kept();
  const auto r = on_file<records::activity_record>(records::QVACTIVS, "DAY");
  EXPECT_EQ(records::text_of(r.sr[0].store_id), "007");
  EXPECT_EQ(records::text_of(r.sr[0].send_id), "SEND1");
  EXPECT_EQ(records::text_of(r.beg_time), "ASAP");
}

TEST_F(Editors, AStoreIdOfOneDigitInAnEventRowIsFilledToThree) {
  seed([&] {
    store_on_file("005", "Five");
    file_list("SEND1");
  });
  type("DAY\rDay\r\r\r\r\r");
  type("5\t");
  expect_shown("005");
  type("SEND1");
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_act_list);
  expect_script_kept();
  EXPECT_EQ(records::text_of(on_file<records::activity_record>(records::QVACTIVS, "DAY").sr[0].store_id), "005");
}

TEST_F(Editors, UpDoesNothingOnTheFirstTwoItems) {
  seed([&] { store_on_file("007", "Harbour"); });
  type("7\r");
  key(kit::kc_up);  // on the name: stays
  type("X");
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  EXPECT_EQ(records::text_of(on_file<records::store_record>(records::QVSTORES, "007").name), "Xarbour");
}

TEST_F(Editors, EscapeInAChoiceListStepsTheFormBack) {
  seed([&] { store_on_file("007", "Harbour"); });
  type("7\r\r\r\r\r");  // name, voice, data phone, contact: the port's list opens
  expect_shown(" Port ");
  key(kit::kc_esc);  // back to the contact
  type("Ann");
  key(kit::kc_f10);
  key(kit::kc_esc);
  act(upd_store);
  expect_script_kept();
  EXPECT_EQ(records::text_of(on_file<records::store_record>(records::QVSTORES, "007").contact), "Ann");
}

class SettingsForm : public Editors {};

TEST_F(SettingsForm, EscapeOnTheChangedFormAnsweredYesWritesTheFile) {
  // From the port's list Escape steps back to the last field, the retries.
  key(kit::kc_esc);
  retype("5");
  key(kit::kc_esc);
  expect_box("Save Changes", 'y');
  act(store_setup);
  expect_script_kept();
  const auto bytes = fs::file_size(records::setup_path());
  ASSERT_EQ(bytes, setup_record::size);
  records::read_setup();
  EXPECT_EQ(setup_record::decode(a().settings).retries, 5);
}

TEST_F(SettingsForm, TheDefaultsAreAcceptedAsTheyStand) {
  key(kit::kc_esc);  // the port's list
  key(kit::kc_f10);
  act(store_setup);
  expect_script_kept();
  ASSERT_TRUE(fs::exists(records::setup_path()));
  records::read_setup();
  const setup_record s = setup_record::decode(a().settings);
  EXPECT_EQ(s.connect, 'Y');
  EXPECT_EQ(s.baud_rate, 2400);
}

TEST_F(SettingsForm, EscapeOnTheChangedFormAnsweredNoLeavesTheFileAsItWas) {
  ASSERT_EQ(records::write_setup_file(records::setup_path(), setup_record::defaults()), "");
  const std::string before = file_bytes(records::setup_path());
  key(kit::kc_esc);
  retype("5");
  key(kit::kc_esc);
  expect_box("Save Changes", 'n');
  act(store_setup);
  expect_script_kept();
  EXPECT_EQ(file_bytes(records::setup_path()), before);
  EXPECT_EQ(setup_record::decode(a().settings).retries, 3);
}

}  // namespace
}  // namespace qv::ui::testing
