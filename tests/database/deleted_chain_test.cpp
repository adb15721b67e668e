// The public walk of the deleted-record chain, and the file layer's rename.
#include <gtest/gtest.h>

#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

// Deletes records and checks the chain that links their places, first sound and then damaged on
// disk, and ends with a rename check on the file layer alone. The fixture adds A to D in order, so
// their records start at 0, 24, 48 and 72, and each removal finds its record before deleting it.
// Damage is written while the data file is closed, so the next open meets it.
class DeletedChain : public DbTest {
 protected:
  int slot = -1;
  void SetUp() override {
    DbTest::SetUp();
    slot = open_items();
    ASSERT_GE(slot, 0);
    for (const char* id : {"A", "B", "C", "D"}) {
      item a(id, 1);
      ASSERT_EQ(add_rec(slot, a.span()), 0);
    }
  }
  void remove(const char* id) {
    item f(id, 0);
    ASSERT_EQ(find_rec(slot, f.span()), 0);
    ASSERT_EQ(delete_rec(slot, f.span()), 0);
  }
};

TEST_F(DeletedChain, HoldsTheDeletedPlacesLastDeletedFirst) {
  EXPECT_TRUE(walk_deleted_chain(slot).places.empty());
  remove("B");
  remove("D");
  const deleted_chain c = walk_deleted_chain(slot);
  EXPECT_EQ(c.ended, deleted_chain::end::whole);
  EXPECT_EQ(c.places, (std::vector<std::int32_t>{3 * item::kLength, 1 * item::kLength}));
  EXPECT_TRUE(check_integrity(slot).empty());
}

TEST_F(DeletedChain, ADamagedLinkEndsTheWalkAndTheIntegrityCheckNamesIt) {
  remove("B");
  remove("D");
  ASSERT_EQ(close_file(slot), 0);
  auto d = slurp(tmp_ / "ITEMS.DAT");
  // The link sits in the first four bytes of a deleted record. The walk goes 72, 24 and back to
  // 72, so it stops there with two places collected.
  put_i32(d, 1 * item::kLength, 3 * item::kLength);  // B's link back to D: a loop
  spit(tmp_ / "ITEMS.DAT", d);
  slot = open_items();
  ASSERT_GE(slot, 0);
  deleted_chain c = walk_deleted_chain(slot);
  EXPECT_EQ(c.ended, deleted_chain::end::loops);
  EXPECT_EQ(c.stop_at, 3 * item::kLength);
  EXPECT_EQ(c.places.size(), 2u);
  const auto problems = check_integrity(slot);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "deleted chain loops at 72");

  ASSERT_EQ(close_file(slot), 0);
  // D's link to B is still in d, so the walk passes both before it meets 168, beyond the 96 bytes
  // of four records.
  put_i32(d, 1 * item::kLength, 7 * item::kLength);  // past the end of the data file
  spit(tmp_ / "ITEMS.DAT", d);
  slot = open_items();
  c = walk_deleted_chain(slot);
  EXPECT_EQ(c.ended, deleted_chain::end::out_of_range);
  EXPECT_EQ(c.stop_at, 7 * item::kLength);
  EXPECT_EQ(walk_deleted_chain(7).ended, deleted_chain::end::head_unreadable);  // not open
}

TEST_F(DbTest, RenameReplacesTheTarget) {
  spit(tmp_ / "a", {1, 2});
  spit(tmp_ / "b", {3});
  EXPECT_TRUE(env().rename(tmp_ / "a", tmp_ / "b"));
  EXPECT_FALSE(fs::exists(tmp_ / "a"));
  EXPECT_EQ(slurp(tmp_ / "b"), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_FALSE(env().rename(tmp_ / "missing", tmp_ / "c"));
}

}  // namespace
}  // namespace qv::db::testing
