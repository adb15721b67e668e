// Memo fields: block sizes, the memo file bytes, reuse and freeing of blocks.
#include <gtest/gtest.h>

#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

// Writes records with a memo field and checks both the text that comes back and the raw bytes in
// NOTES.DAT and NOTES.MEM. The program's record has 106 bytes, but the data file stores 14: the
// 6-byte id and an 8-byte reference with capacity, length and block offset. A memo block takes a
// multiple of 16 bytes, 4 of them for the capacity written at both ends. Tests fill the shared
// buffer with set, then add or update; an update needs the record made current first, which read
// does.
class Memo : public DbTest {
 protected:
  std::array<field_definition, 3> f_{{{"ID", FT_TEXT, 6, 0, {0, 0}}, {"NOTE", FT_MEMO, 100, 6, {0, 0}}, {nullptr, 0, 0, 0, {0, 0}}}};
  std::array<key_definition, 2> k_{{{1, 0, {0}, {6}, {0}}, {-1, 0, {0}, {0}, {0}}}};
  int slot = -1;
  std::array<std::uint8_t, 106> rec{};
  void SetUp() override {
    DbTest::SetUp();
    init_file("", nullptr, nullptr, 1);
    slot = open_file(base("NOTES").c_str(), 106, k_.data(), f_.data(), 33, 1);
    ASSERT_GE(slot, 0);
  }
  // The zero fill ends a short note and removes what a longer one left behind. Notes over 100
  // bytes are cut to the field's size.
  void set(const std::string& id, const std::string& note) {
    rec.fill(0);
    put_text(rec, 0, 6, id);
    std::memcpy(rec.data() + 6, note.data(), std::min<std::size_t>(note.size(), 100));
  }
  // Record n starts at n * 14, and skipping its 6-byte id leaves the 8-byte reference. For n = 2
  // that is bytes 34 to 41.
  std::vector<std::uint8_t> stored(int n) {
    auto d = slurp(tmp_ / "NOTES.DAT");
    return std::vector<std::uint8_t>(d.begin() + n * 14 + 6, d.begin() + n * 14 + 14);
  }
  // The note is blanked before the search, so text that comes back was read from the table. The
  // exact search also leaves the record current, which the update_rec calls after it rely on.
  std::string read(const std::string& id) {
    set(id, "");
    select_key(slot, 1, 1, 0);
    if (find_rec(slot, rec) != 0) return "?";
    return get_text(rec, 6, 100);
  }
};

TEST_F(Memo, ShortTextGetsASixteenByteBlock) {
  set("A", "abc");
  ASSERT_EQ(add_rec(slot, rec), 0);
  auto m = slurp(tmp_ / "NOTES.MEM");
  // The capacity 0x0C, 12, stands at both ends around a 12-byte text area filled up with zeros: 2
  // + 12 + 2 = 16.
  std::vector<std::uint8_t> want{0x0C, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0};
  EXPECT_EQ(m, want);
  auto d = stored(0);
  EXPECT_EQ(get_i16(d, 0), 12);
  EXPECT_EQ(get_i16(d, 2), 3);
  EXPECT_EQ(get_i32(d, 4), 0);
  EXPECT_EQ(read("A"), "abc");
}

// Twelve bytes just fill a 16-byte block. Thirteen need 32 bytes, which gives a capacity of 28,
// and that block starts at 16, right after the first.
TEST_F(Memo, CapacitiesComeInSixteenByteSteps) {
  set("A", std::string(12, 'x'));
  ASSERT_EQ(add_rec(slot, rec), 0);
  set("B", std::string(13, 'y'));
  ASSERT_EQ(add_rec(slot, rec), 0);
  EXPECT_EQ(get_i16(stored(0), 0), 12);
  EXPECT_EQ(get_i16(stored(1), 0), 28);
  EXPECT_EQ(get_i32(stored(1), 4), 16);
}

TEST_F(Memo, RewritesKeepMoveOrShrinkTheBlock) {
  set("A", std::string(20, 'a'));
  ASSERT_EQ(add_rec(slot, rec), 0);
  EXPECT_EQ(read("A"), std::string(20, 'a'));
  set("A", std::string(25, 'b'));
  ASSERT_EQ(update_rec(slot, rec), 0);
  EXPECT_EQ(get_i32(stored(0), 4), 0) << "25 bytes still fit the block of 28";
  EXPECT_EQ(read("A"), std::string(25, 'b'));
  set("A", std::string(29, 'c'));
  // 29 bytes exceed 28, so the text needs a 48-byte block with a capacity of 44.
  ASSERT_EQ(update_rec(slot, rec), 0);
  EXPECT_EQ(get_i16(stored(0), 0), 44);
  EXPECT_EQ(read("A"), std::string(29, 'c'));
  set("A", "");
  // An empty note owns no block: capacity and length are 0 and the offset is -1.
  ASSERT_EQ(update_rec(slot, rec), 0);
  auto d = stored(0);
  EXPECT_EQ(get_i16(d, 0), 0);
  EXPECT_EQ(get_i16(d, 2), 0);
  EXPECT_EQ(get_i32(d, 4), -1);
  EXPECT_EQ(read("A"), "");
  EXPECT_TRUE(check_integrity(slot).empty());
}

TEST_F(Memo, FreeBlocksAreReusedAndCut) {
  set("A", std::string(60, 'a'));
  ASSERT_EQ(add_rec(slot, rec), 0);
  set("Z", "z");
  ASSERT_EQ(add_rec(slot, rec), 0);  // keeps the freed block from joining the end
  ASSERT_EQ(read("A"), std::string(60, 'a'));
  set("A", "");
  ASSERT_EQ(update_rec(slot, rec), 0);  // block of 60 given back
  set("B", std::string(20, 'b'));
  ASSERT_EQ(add_rec(slot, rec), 0);
  // A is record 0 and Z record 1, so B is record 2. Its 32-byte block is cut from the front of the
  // free 64 bytes, leaving the tail at offset 32 for C.
  auto d = stored(2);
  EXPECT_EQ(get_i16(d, 0), 28);
  EXPECT_EQ(get_i32(d, 4), 0);
  set("C", std::string(25, 'c'));
  ASSERT_EQ(add_rec(slot, rec), 0);  // the cut-off tail of 28 serves it
  EXPECT_EQ(get_i32(stored(3), 4), 32);
  EXPECT_EQ(read("B"), std::string(20, 'b'));
  EXPECT_EQ(read("C"), std::string(25, 'c'));
  EXPECT_EQ(read("Z"), "z");
  EXPECT_TRUE(check_integrity(slot).empty());
}

TEST_F(Memo, DeletingGivesBlocksBackAndNeighboursJoin) {
  for (const char* id : {"A", "B", "C", "D"}) {
    set(id, std::string(10, id[0]));
    ASSERT_EQ(add_rec(slot, rec), 0);
  }
  // C is freed while B still separates it from A, so B, freed last, must join with a free
  // neighbour on each side.
  for (const char* id : {"A", "C", "B"}) {
    set(id, "");
    select_key(slot, 1, 1, 0);
    ASSERT_EQ(find_rec(slot, rec), 0);
    ASSERT_EQ(delete_rec(slot, rec), 0);
  }
  // A, B and C joined into one free block of 16 x 3 - 4 = 44: a text of 40 fits it.
  set("E", std::string(40, 'e'));
  ASSERT_EQ(add_rec(slot, rec), 0);
  EXPECT_EQ(read("E"), std::string(40, 'e'));
  // Four blocks of 16 bytes make 64, so E went into the joined space and the file did not grow.
  EXPECT_EQ(slurp(tmp_ / "NOTES.MEM").size(), 64u);
  EXPECT_TRUE(check_integrity(slot).empty());
  ASSERT_EQ(close_file(slot), 0);
  init_file("", nullptr, nullptr, 1);
  slot = open_file(base("NOTES").c_str(), 106, k_.data(), f_.data(), 33, 1);
  EXPECT_EQ(read("D"), std::string(10, 'D'));
  EXPECT_EQ(read("E"), std::string(40, 'e'));
}

}  // namespace
}  // namespace qv::db::testing
