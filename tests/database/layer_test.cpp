// The database-identifier layer and the operations seen through it.
#include <gtest/gtest.h>

#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

// Opens a fresh item table for each test, holding ids B, D, F and H in groups 1, 2, 1 and 3, and
// drives it through the slot number that open returned. Ids are found through key 1 and groups
// through key 2, where equal values are allowed. The slot keeps a selected key, a search mode and
// a current record between calls, so the order of select, find, step, update and delete decides
// each result. Gaps between the ids let a search miss on purpose.
class Layer : public DbTest {
 protected:
  int slot = -1;
  void SetUp() override {
    DbTest::SetUp();
    slot = open_items();
    ASSERT_GE(slot, 0);
    for (auto [id, g] : std::vector<std::pair<const char*, int>>{{"B", 1}, {"D", 2}, {"F", 1}, {"H", 3}}) {
      item a(id, g, std::string("t") + id);
      ASSERT_EQ(add_rec(slot, a.span()), 0);
    }
  }
};

// SetUp already holds one table open, so the seven opened here make eight and T9 is the ninth.
TEST_F(Layer, NinthOpenIsRefused) {
  std::vector<int> slots;
  for (int i = 1; i < 8; ++i) slots.push_back(open_items(33, "T" + std::to_string(i)));
  for (int s : slots) EXPECT_GE(s, 0);
  EXPECT_EQ(open_items(33, "T9"), IOERROR);
}

// Open writes into the caller's own field array: the 4-byte field comes back as FT_INT, while the
// 6-byte one of the same type keeps its type.
TEST_F(Layer, FourByteTypeFiveBecomesEight) {
  std::array<field_definition, 3> f{{{"N", FT_TEXT5, 4, 0, {0, 0}}, {"M", FT_TEXT5, 6, 4, {0, 0}}, {nullptr, 0, 0, 0, {0, 0}}}};
  std::array<key_definition, 2> k{{{1, 0, {0}, {4}, {0}}, {-1, 0, {0}, {0}, {0}}}};
  int s = open_file(base("T5").c_str(), 10, k.data(), f.data(), 33, 1);
  ASSERT_GE(s, 0);
  EXPECT_EQ(f[0].type, FT_INT);
  EXPECT_EQ(f[1].type, FT_TEXT5);
}

TEST_F(Layer, FindModes) {
  item r("E", 0);
  // In the default mode a miss lands on the next greater id, so E gives F. Z has nothing after it
  // and ends in IOEOF.
  ASSERT_EQ(find_rec(slot, r.span()), 0);
  EXPECT_EQ(r.id(), "F");
  item z("Z", 0);
  EXPECT_EQ(find_rec(slot, z.span()), IOEOF);
  // With the exact mode on, the same search for E fails with IONOKEY instead of moving on to F.
  ASSERT_EQ(select_key(slot, 1, 1, -1), 0);
  item e("E", 0);
  EXPECT_EQ(find_rec(slot, e.span()), IONOKEY);
  item d("D", 0);
  EXPECT_EQ(find_rec(slot, d.span()), 0);
  EXPECT_EQ(d.text(), "tD");
}

// The probe carries group 9 and its own text, so a read of the stored D into the buffer would show
// up as changed bytes.
TEST_F(Layer, CheckDupProbesWithoutTouchingTheRecord) {
  item d("D", 9, "mine");
  auto before = d.bytes;
  EXPECT_EQ(check_dup(slot, d.span(), 1), IODUP);
  EXPECT_EQ(d.bytes, before);
  item e("E", 9);
  EXPECT_EQ(check_dup(slot, e.span(), 1), 0);
}

TEST_F(Layer, NextPastTheEndLeavesTheRecord) {
  item r;
  ASSERT_EQ(last_rec(slot, r.span()), 0);
  auto before = r.bytes;
  EXPECT_EQ(next_rec(slot, r.span()), IOEOF);
  EXPECT_EQ(r.bytes, before);
  ASSERT_EQ(first_rec(slot, r.span()), 0);
  EXPECT_EQ(prev_rec(slot, r.span()), IOTOF);
}

// Group 1 holds B and F. After F the next group is 2, so exact mode answers IONONEXT and leaves F
// in the buffer. The position survives that refusal: once exact mode is off, the next step goes
// from F to D.
TEST_F(Layer, ExactModeStepsOnlyThroughEqualValues) {
  ASSERT_EQ(select_key(slot, 2, 1, 0), 0);
  item r("", 1);
  ASSERT_EQ(find_rec(slot, r.span()), 0);
  EXPECT_EQ(r.id(), "B");
  ASSERT_EQ(next_rec(slot, r.span()), 0);
  EXPECT_EQ(r.id(), "F");
  EXPECT_EQ(next_rec(slot, r.span()), IONONEXT);
  EXPECT_EQ(r.id(), "F");
  ASSERT_EQ(select_key(slot, 2, 0, 0), 0);
  ASSERT_EQ(next_rec(slot, r.span()), 0);
  EXPECT_EQ(r.id(), "D");
}

// The next id after D would be F, so reading H proves that the step followed key 2 from D's own
// place there.
TEST_F(Layer, SelectKeepsTheCurrentRecord) {
  item r("D", 0);
  ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
  ASSERT_EQ(find_rec(slot, r.span()), 0);
  ASSERT_EQ(select_key(slot, 1, 0, 0), 0);  // the same key: nothing changes
  ASSERT_EQ(select_key(slot, 2, 0, 0), 0);
  ASSERT_EQ(next_rec(slot, r.span()), 0);  // group 2 -> group 3
  EXPECT_EQ(r.id(), "H");
}

TEST_F(Layer, DeleteNeedsTheLockedRecord) {
  item n("J", 1);
  // Adding J does not lock it, so op_delete is refused until a find has read the record.
  ASSERT_EQ(op_add(slot, n.span()), 0);
  EXPECT_EQ(op_delete(slot, n.span()), IONOLOCK);
  item f("J", 0);
  ASSERT_EQ(find_rec(slot, f.span()), 0);
  EXPECT_EQ(delete_rec(slot, f.span()), 0);
}

TEST_F(Layer, DeletedPlacesAreReusedLastFirst) {
  item r("B", 0);
  ASSERT_EQ(find_rec(slot, r.span()), 0);
  const std::int32_t b = current_data_offset(slot);
  ASSERT_EQ(delete_rec(slot, r.span()), 0);
  item h("H", 0);
  ASSERT_EQ(find_rec(slot, h.span()), 0);
  const std::int32_t hh = current_data_offset(slot);
  ASSERT_EQ(delete_rec(slot, h.span()), 0);
  // H had the greatest id, so the walk from its deleted place finds nothing more.
  EXPECT_EQ(next_rec(slot, h.span()), IOEOF);
  item x("X", 0), y("Y", 0);
  // B's place was freed first and H's second, so X gets H's place and Y gets B's.
  ASSERT_EQ(add_rec(slot, x.span()), 0);
  EXPECT_EQ(current_data_offset(slot), hh);
  ASSERT_EQ(add_rec(slot, y.span()), 0);
  EXPECT_EQ(current_data_offset(slot), b);
}

// The record found first is the one to be updated. Since D belongs to another record, the refusal
// must come before either key or the data changes, and B keeps group 1.
TEST_F(Layer, UpdateToADuplicateChangesNothing) {
  item r("B", 0);
  ASSERT_EQ(find_rec(slot, r.span()), 0);
  item u("D", 5);
  EXPECT_EQ(update_rec(slot, u.span()), IODUP);
  item chk("B", 0);
  ASSERT_EQ(find_rec(slot, chk.span()), 0);
  EXPECT_EQ(chk.group(), 1);
  EXPECT_TRUE(check_integrity(slot).empty());
}

// Names longer than the slot's 49 characters are used whole: two that differ only at their
// end are two tables, each in the folder it names.
TEST_F(Layer, LongPathsThatDifferAtTheEndAreTwoTables) {
  // The folder part alone has 56 characters, so a name cut at 49 would lose the final 1 or 2 and
  // both passes would open one table.
  const std::string folder = "a_folder_whose_name_alone_is_longer_than_the_slot_holds_";
  for (const char* end : {"1", "2"}) {
    fs::create_directories(tmp_ / (folder + end));
    const std::string name = base(folder + end + "/ITEMS");
    ASSERT_GT(name.size(), 60u);
    const int s = open_file(name.c_str(), item::kLength, keys_.data(), fields_.data(), 33, 1);
    ASSERT_GE(s, 0);
    item a(std::string("ONLY") + end, 1);
    ASSERT_EQ(add_rec(s, a.span()), 0);
    ASSERT_EQ(close_file(s), 0);
  }
  // Both tables are written before either is read back. One shared table would hold ONLY1 and
  // ONLY2, and the step after the first record would then not end in IOEOF.
  for (const char* end : {"1", "2"}) {
    EXPECT_TRUE(fs::exists(tmp_ / (folder + end) / "ITEMS.IDX"));
    const int s = open_file(base(folder + end + "/ITEMS").c_str(), item::kLength, keys_.data(), fields_.data(), 33, 1);
    ASSERT_GE(s, 0);
    item r;
    ASSERT_EQ(first_rec(s, r.span()), 0);
    EXPECT_EQ(r.id(), std::string("ONLY") + end);
    EXPECT_EQ(next_rec(s, r.span()), IOEOF);
    ASSERT_EQ(close_file(s), 0);
  }
}

TEST_F(Layer, ClosedSlotsAreRefused) {
  ASSERT_EQ(close_file(slot), 0);
  item r;
  EXPECT_EQ(first_rec(slot, r.span()), IOERROR);
  EXPECT_EQ(close_file(slot), IOERROR);
}

}  // namespace
}  // namespace qv::db::testing
