// The key rebuild: every live record comes back, no deleted one does, and the records are
// never lost on the way, also when the disk fails under it.
#include "records/key_rebuild.h"

#include <gtest/gtest.h>

#include "tests/database/db_test_util.h"
#include "tests/kit/kit_fixture.h"
#include "tests/records/records_fixture.h"

namespace qv::records::testing {
namespace {

namespace fs = std::filesystem;
using db::testing::slurp;
using db::testing::spit;

// Each test starts with all four tables open. The tests fill them through the fixture and close
// them before rebuilding, since a rebuild works on the files themselves.
class Rebuild : public RecordsFixture<kit::testing::KitTest> {
 protected:
  void SetUp() override {
    RecordsFixture::SetUp();
    ASSERT_EQ(db_open_all(), 0);
  }
  // The messages shown while `fn` runs; each box is answered with Escape.
  std::vector<std::string> messages_of(const std::function<void()>& fn) {
    shown_.clear();
    watch();
    fn();
    return shown_;
  }
  // The probe runs when the program waits for a key. It reads the screen, queues the Escape that
  // closes the box and then sets itself up again, so any number of boxes in a row is answered. One
  // probe is always left waiting at the end.
  void watch() {
    keys.push_probe([this] {
      for (int r = 0; r < 25; ++r) {
        const std::string row = screen.row_text(r);
        for (const char* start : {"Reindex of", "Records kept"}) {
          const auto at = row.find(start);
          // The text runs from its first word to the last character that is neither a blank nor
          // the box's border character.
          if (at != std::string::npos) shown_.push_back(row.substr(at, row.find_last_not_of(" \xDB") - at + 1));
        }
      }
      keys.push(kit::kc_esc);
      watch();
    });
  }
  void rebuilt(int table, int want_count, int want_result = 0) {
    // Starting from -1 shows that the rebuild sets the count itself, to 0 when it fails.
    int count = -1;
    EXPECT_EQ(db_rebuild(table, count), want_result);
    EXPECT_EQ(count, want_count);
  }
  fs::path file(const char* name) { return tmp_ / name; }
  std::vector<std::string> shown_;
};

TEST_F(Rebuild, BadRecordFilter) {
  // The test looks at the first three bytes of a record. Control characters such as 10 and 31
  // fail, z passes and {, the next character up, fails. A zero is refused in first place but
  // accepted after it, as the id "A" is stored with zeros behind it.
  const std::pair<std::vector<unsigned char>, int> cases[] = {
      {{'0', '0', '1'}, 0}, {{0, 'A', 'B'}, 1},   {{255, 'A', 'B'}, 1}, {{'A', 10, 'B'}, 1},
      {{'A', 0, 0}, 0},     {{'z', 'z', 'z'}, 0}, {{'{', 'a', 'a'}, 1}, {{' ', ' ', 31}, 1}};
  for (const auto& [bytes, skip] : cases) EXPECT_EQ(bad_record(bytes.data()), skip) << int(bytes[0]);
}

TEST_F(Rebuild, LiveRecordsComeBackWithTheirKeys) {
  // The ids are added out of order, so the sorted list at the end must come from the rebuilt keys
  // and not from the order in the file.
  for (const char* id : {"003", "001", "002"}) store(id);
  db_close_all();
  const auto data = slurp(file("QVSTORES.DAT"));
  fs::remove(file("QVSTORES.IDX"));
  rebuilt(QVSTORES, 3);  // the index was lost: the byte test decides
  EXPECT_FALSE(fs::exists(file("QVSTORES.RND")));
  ASSERT_EQ(db_open_all(), 0);
  EXPECT_EQ(ids(QVSTORES), (std::vector<std::string>{"001", "002", "003"}));
  EXPECT_TRUE(db::check_integrity(db_files[QVSTORES].slot).empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(Rebuild, ATableWithoutADataFileIsCreatedEmpty) {
  db_close_all();
  // Only the data file is removed and the old index stays, so the rebuild must also cope with an
  // index that has nothing behind it.
  fs::remove(file("QVACTIVS.DAT"));
  rebuilt(QVACTIVS, 0);
  EXPECT_TRUE(fs::exists(file("QVACTIVS.DAT")));
  EXPECT_TRUE(fs::exists(file("QVACTIVS.IDX")));
}

TEST_F(Rebuild, DeletedPlacesStayDeletedAlsoWhenTheirLinkLooksLikeText) {
  // A deleted place begins with the data offset of the place deleted before it. File-list
  // record 229 lies at 0x204250, whose bytes 50 42 20 pass the byte test as text.
  for (int i = 0; i < 240; ++i) file_list("L" + std::to_string(1000 + i));
  // The order matters: L1229 goes first, so the place of L1007 receives its offset. A record is
  // 9232 bytes, and 229 * 9232 = 2114128 = 0x204250, stored low byte first as 50 42 20 00, which
  // reads as "PB " and a zero.
  for (const char* gone : {"L1229", "L1007"}) {
    ASSERT_EQ(db_find(gone, QVFLISTS), 0);
    ASSERT_EQ(db_delete(QVFLISTS), 0);
  }
  db_close_all();
  const auto data = slurp(file("QVFLISTS.DAT"));
  // L1000 is record 0, so L1007 begins after seven whole records.
  const std::size_t place = 7 * file_list_record::size;
  ASSERT_EQ(bad_record(data.data() + place), 0) << "the byte test alone would keep it";
  // The index is still in place here, unlike in the lost-index test, so the rebuild has more than
  // the byte test to go on. Of 240 records, the two deleted ones must stay out.
  rebuilt(QVFLISTS, 238);
  ASSERT_EQ(db_open_all(), 0);
  const auto left = ids(QVFLISTS);
  EXPECT_EQ(left.size(), 238u);
  EXPECT_EQ(std::count(left.begin(), left.end(), "L1007"), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), "L1229"), 0);
}

TEST_F(Rebuild, AFailedAddKeepsTheSaveFileAndTheNextRebuildFinishes) {
  for (const char* id : {"A", "B", "C", "D"}) activity(id);
  db_close_all();
  const auto data = slurp(file("QVACTIVS.DAT"));
  db::testing::FaultEnv& faults = faults_;
  // From here on the database layer's file calls go through the fault environment, whose rule
  // makes the writes to the data file fail.
  db::set_env(&faults);
  faults.write_rule = {"QVACTIVS.DAT", 2, false, true};  // the third record written fails
  std::vector<std::string> shown;
  shown = messages_of([&] { rebuilt(QVACTIVS, 0, rebuild_index_failed); });
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Reindex of QVACTIVS failed on index creation.");
  EXPECT_EQ(shown[1], "Records kept in QVACTIVS.RND; the next rebuild starts from it");
  // The save file must still equal the original byte for byte, because once the partly built table
  // is removed it is the only copy of the records.
  EXPECT_EQ(slurp(file("QVACTIVS.RND")), data);
  EXPECT_FALSE(fs::exists(file("QVACTIVS.DAT"))) << "the part built is removed";

  // With the fault lifted there is no data file left, so all four records can only come from the
  // save file.
  faults.write_rule = {};
  rebuilt(QVACTIVS, 4);
  EXPECT_FALSE(fs::exists(file("QVACTIVS.RND")));
  ASSERT_EQ(db_open_all(), 0);
  EXPECT_EQ(ids(QVACTIVS), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(Rebuild, AShortLastRecordKeepsTheSaveFile) {
  store("001");
  db_close_all();
  auto data = slurp(file("QVSTORES.DAT"));
  // A store record is 249 bytes, so the file now holds one whole record and 100 stray bytes. The
  // count must be 0 all the same: a file that cannot be read to its end is not partly accepted.
  data.resize(data.size() + 100, 'x');
  spit(file("QVSTORES.DAT"), data);
  const auto shown = messages_of([&] { rebuilt(QVSTORES, 0, rebuild_read_failed); });
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "Reindex of QVSTORES failed on reading temp file.");
  EXPECT_EQ(slurp(file("QVSTORES.RND")), data);
}

TEST_F(Rebuild, AnExistingSaveFileIsNeverDeleted) {
  store("001");
  db_close_all();
  const auto data = slurp(file("QVSTORES.DAT"));
  // Both files exist and the table holds a record, so moving the data file onto the save file's
  // name would destroy one of them. The rebuild must stop before changing either, and it shows
  // only one message because nothing has been moved.
  spit(file("QVSTORES.RND"), {'o', 'l', 'd'});
  const auto shown = messages_of([&] { rebuilt(QVSTORES, 0, rebuild_rename_failed); });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Reindex of QVSTORES failed on renaming data file.");
  EXPECT_EQ(slurp(file("QVSTORES.RND")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(slurp(file("QVSTORES.DAT")), data);
}

TEST_F(Rebuild, ASaveFileLeftBehindIsRebuiltFrom) {
  // An earlier rebuild stopped after the move, and the program has since made the table anew.
  store("001");
  store("002");
  db_close_all();
  fs::rename(file("QVSTORES.DAT"), file("QVSTORES.RND"));
  fs::remove(file("QVSTORES.IDX"));
  // This makes a new, empty QVSTORES beside the save file. Unlike in the test before, the table
  // has no records to lose, so the rebuild may take the two from the save file.
  ASSERT_EQ(db_open_all(), 0);
  db_close_all();
  rebuilt(QVSTORES, 2);
  EXPECT_FALSE(fs::exists(file("QVSTORES.RND")));
  ASSERT_EQ(db_open_all(), 0);
  EXPECT_EQ(ids(QVSTORES), (std::vector<std::string>{"001", "002"}));
}

TEST_F(Rebuild, TheWindowCountsEachTable) {
  store("001");
  store("002");
  file_list("L1");
  db_close_all();
  std::vector<std::string> rows;
  // The probe copies the screen while the window waits for a key, since the window is gone once
  // db_rebuild_all returns.
  keys.push_probe([&] {
    for (int r = 0; r < 25; ++r) rows.push_back(screen.row_text(r));
  });
  keys.push(kit::kc_esc);
  keys.push(kit::kc_enter);
  EXPECT_EQ(db_rebuild_all(), 0);
  // Gives the first row that holds the text, or an empty string, which makes the searches below
  // fail with a readable message.
  auto row_with = [&](const std::string& t) {
    for (const auto& r : rows)
      if (r.find(t) != std::string::npos) return r;
    return std::string();
  };
  EXPECT_NE(row_with("Rebuild of key values"), "");
  EXPECT_NE(row_with("QVSTORES").find("QVSTORES                2"), std::string::npos) << row_with("QVSTORES");
  EXPECT_NE(row_with("QVFLISTS").find("    1"), std::string::npos);
  EXPECT_NE(row_with("QVLASTPL").find("    0"), std::string::npos);
  EXPECT_NE(row_with("Press <Enter> to continue"), "");
  // Had Escape closed the window, the Enter would still be in the queue.
  EXPECT_EQ(keys.pending(), 0u) << "only Enter closes it";
}

}  // namespace
}  // namespace qv::records::testing
