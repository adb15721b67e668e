// The table operations: reading by id, stepping, saving, deleting and the last-poll store.
#include "records/table_operations.h"

#include <gtest/gtest.h>

#include "records/last_poll.h"
#include "tests/database/db_test_util.h"
#include "tests/records/records_fixture.h"

namespace qv::records::testing {
namespace {

class TableOps : public RecordsFixture<::testing::Test> {
 protected:
  // The base SetUp runs first, and the tables are then opened, so a test body can store and find
  // records at once.
  void SetUp() override {
    RecordsFixture::SetUp();
    ASSERT_EQ(db_open_all(), 0);
  }
};

TEST_F(TableOps, FindReadsByIdAndLeavesTheRecordWhenTheIdIsNotOnFile) {
  store("001", "One");
  store("002", "Two");
  activity("NIGHT", "Nightly");
  EXPECT_EQ(db_find("001", QVSTORES), 0);
  EXPECT_EQ(text_of(store_record::decode(table_record(QVSTORES)).name), "One");
  EXPECT_EQ(key_id(QVSTORES), "001");

  // A failed find must not leave the wanted id "009" in the record, or a later save would put
  // store 001's data under another id.
  EXPECT_NE(db_find("009", QVSTORES), 0);
  EXPECT_EQ(record_id(QVSTORES), "001") << "the id put back from the key buffer";
  EXPECT_EQ(text_of(store_record::decode(table_record(QVSTORES)).name), "One");

  // An id longer than the key never matches on its first five characters.
  EXPECT_NE(db_find("NIGHTLY", QVACTIVS), 0);
  EXPECT_EQ(db_find("NIGHT", QVACTIVS), 0);
  EXPECT_TRUE(reports.empty()) << "db_find shows nothing";
}

TEST_F(TableOps, SavingANewStoreUnderAnIdOnFileShowsIODup) {
  store("007", "Harbour");
  save_new<store_record>(QVSTORES, "002", [](store_record&) {});
  store_record dup;
  set_text(dup.id, "007");
  set_text(dup.name, "Copy");
  // The buffer holds the name "Copy" when db_save runs, so "Harbour" afterwards can only have been
  // read from the table.
  dup.encode(table_record(QVSTORES));
  // Set by hand to mark the buffer as a new record. After the refused save it must be 0, because
  // the buffer then holds a record that is on file.
  db_files[QVSTORES].new_record = 2;
  EXPECT_EQ(db_save(QVSTORES), kDbFailed);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], report(STEP_UPDATE, db::IODUP, "QVSTORES"));
  EXPECT_EQ(text_of(store_record::decode(table_record(QVSTORES)).name), "Harbour") << "the record on file is shown";
  EXPECT_EQ(db_files[QVSTORES].new_record, 0);
  EXPECT_EQ(ids(QVSTORES), (std::vector<std::string>{"002", "007"}));
}

TEST_F(TableOps, StepStopsAtEitherEnd) {
  for (const char* id : {"A", "B", "C", "D"}) file_list(id);
  ASSERT_EQ(db_find("C", QVFLISTS), 0);
  // db_step returns how many records it really moved. From C a step of 3 finds only D, so it gives
  // 1 and stays on D; from A a step of -1 gives 0 and stays on A.
  EXPECT_EQ(db_step(QVFLISTS, 3), 1);
  EXPECT_EQ(record_id(QVFLISTS), "D");
  EXPECT_EQ(key_id(QVFLISTS), "D");
  ASSERT_EQ(db_first(QVFLISTS), 0);
  EXPECT_EQ(db_step(QVFLISTS, -1), 0);
  EXPECT_EQ(record_id(QVFLISTS), "A");
  EXPECT_EQ(db_step(QVFLISTS, 2), 2);
  EXPECT_EQ(record_id(QVFLISTS), "C");
  EXPECT_EQ(db_last(QVFLISTS), 0);
  EXPECT_EQ(record_id(QVFLISTS), "D");
  EXPECT_TRUE(reports.empty());
}

TEST_F(TableOps, EndsOfAnEmptyTable) {
  // The two ends of an empty table give different codes, and neither is reported, so callers have
  // to look at the result.
  EXPECT_EQ(db_first(QVACTIVS), db::IOTOF);
  EXPECT_EQ(db_last(QVACTIVS), db::IOEOF);
  EXPECT_TRUE(reports.empty());
}

TEST_F(TableOps, DeletingTheLastOfThreeMovesToTheFirst) {
  for (const char* id : {"A", "B", "C"}) activity(id);
  ASSERT_EQ(db_find("C", QVACTIVS), 0);
  // Nothing follows C, so the delete goes round to A. Deleting A later moves on to B, and deleting
  // B leaves an empty table, marked by new_record 1.
  EXPECT_EQ(db_delete(QVACTIVS), 0);
  EXPECT_EQ(record_id(QVACTIVS), "A");
  EXPECT_EQ(ids(QVACTIVS), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(db_find("A", QVACTIVS), 0);
  EXPECT_EQ(db_delete(QVACTIVS), 0);
  EXPECT_EQ(record_id(QVACTIVS), "B") << "the next one";
  EXPECT_EQ(db_delete(QVACTIVS), 0);
  EXPECT_EQ(db_files[QVACTIVS].new_record, 1) << "empty now";
  EXPECT_TRUE(ids(QVACTIVS).empty());
}

TEST_F(TableOps, TheRecordJustSavedIsReallyDeleted) {
  // Every save ends unlocked; the delete must still remove it.
  store("005");
  store("006");
  EXPECT_EQ(db_delete(QVSTORES), 0);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(ids(QVSTORES), (std::vector<std::string>{"005"}));
  // Closing and opening again shows that the delete reached the file and not just the open table's
  // state.
  db_close_all();
  ASSERT_EQ(db_open_all(), 0);
  EXPECT_EQ(ids(QVSTORES), (std::vector<std::string>{"005"}));
}

TEST_F(TableOps, DeletingAnUnsavedNewIdReadsTheRecordBeforeItAgain) {
  store("005", "Five");
  store("006", "Six");
  ASSERT_EQ(db_find("005", QVSTORES), 0);
  EXPECT_NE(db_find("099", QVSTORES), 0);
  // With new_record 2 the delete has no record on file to remove. It drops the unsaved id, reads
  // 005 again and leaves both stores in place.
  db_files[QVSTORES].new_record = 2;
  EXPECT_EQ(db_delete(QVSTORES), 0);
  EXPECT_EQ(db_files[QVSTORES].new_record, 0);
  EXPECT_EQ(text_of(store_record::decode(table_record(QVSTORES)).name), "Five");
  EXPECT_EQ(ids(QVSTORES).size(), 2u);
}

TEST_F(TableOps, AFailedDeleteIsShown) {
  store("005");
  store("006");
  db::testing::FaultEnv& faults = faults_;
  // The tables are closed before the environment is changed, so that their files are opened again
  // through the one that injects faults.
  db_close_all();
  db::set_env(&faults);
  ASSERT_EQ(db_open_all(), 0);
  ASSERT_EQ(db_find("006", QVSTORES), 0);
  // The rule is set only after the find, so opening and reading work and the delete is the first
  // to meet the failing .DAT write. It is cleared again before ids() goes through the table.
  faults.write_rule = {".DAT", 0, false, true};
  EXPECT_EQ(db_delete(QVSTORES), kDbFailed);
  faults.write_rule = {};
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(std::get<0>(reports[0]), STEP_UPDATE);
  EXPECT_EQ(ids(QVSTORES).size(), 2u);
}

TEST_F(TableOps, LastPollRecordsAreAddedThenRewritten) {
  last_poll_result r;
  r.files_sent = 3;
  std::vector<std::uint8_t> bytes(last_poll_result::size);
  r.encode(bytes);
  // The key is the activity in five characters, the store id in three digits and two blanks. "7"
  // becomes "007", so the second write finds the first one's record and rewrites it, which is why
  // files_sent ends at 4. An empty activity becomes five blanks and has a record of its own.
  ASSERT_EQ(write_last_poll("NIGHT", "7", bytes), 0);
  r.files_sent = 4;
  r.encode(bytes);
  ASSERT_EQ(write_last_poll("NIGHT", "007", bytes), 0);
  ASSERT_EQ(write_last_poll("", "007", bytes), 0);
  EXPECT_EQ(ids(QVLASTPL), (std::vector<std::string>{"     007  ", "NIGHT007  "}));
  ASSERT_EQ(db_find("NIGHT007  ", QVLASTPL), 0);
  EXPECT_EQ(last_poll_record::decode(table_record(QVLASTPL)).lp.files_sent, 4);
}

TEST_F(TableOps, AFailedLastPollStoreIsShownUnderItsTable) {
  // With its table closed the store must fail. The report has to name QVLASTPL, the table being
  // written.
  db_close(QVLASTPL);
  std::vector<std::uint8_t> bytes(last_poll_result::size);
  EXPECT_EQ(write_last_poll("NIGHT", "007", bytes), kDbFailed);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], report(STEP_UPDATE, db::IOERROR, "QVLASTPL"));
}

}  // namespace
}  // namespace qv::records::testing
