// Disk errors and damaged files: failed adds and updates leave the files as they were, short
// reads are errors, failing flushes are reported, damage gives a status.
#include <gtest/gtest.h>

#include "database/engine.h"
#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

class Faults : public DbTest {
 protected:
  FaultEnv fenv;
  int slot = -1;
  void SetUp() override {
    DbTest::SetUp();
    set_cache_pages(0);  // every read reaches the file layer
  }
  void TearDown() override {
    DbTest::TearDown();
    set_cache_pages(1024);
  }
  void fill(int n, int first = 0, int step = 1) {
    for (int i = 0; i < n; ++i) {
      char id[9];
      std::snprintf(id, sizeof id, "K%05d", first + i * step);
      item a(id, i % 3, "x");
      ASSERT_EQ(add_rec(slot, a.span()), 0);
    }
  }
  void reopen(bool faulty) {
    if (slot >= 0) {
      ASSERT_EQ(close_file(slot), 0);
    }
    set_env(faulty ? &fenv : nullptr);
    slot = open_items();
    ASSERT_GE(slot, 0);
  }
  std::vector<std::string> ids() {
    std::vector<std::string> v;
    item r;
    select_key(slot, 1, 0, 0);
    for (io_status st = first_rec(slot, r.span()); st == 0; st = next_rec(slot, r.span())) v.push_back(r.id());
    return v;
  }
  std::vector<std::uint8_t> data() { return slurp(tmp_ / "ITEMS.DAT"); }
  std::vector<std::uint8_t> index() { return slurp(tmp_ / "ITEMS.IDX"); }
  void delete_item(const char* id) {
    item f(id, 0);
    ASSERT_EQ(find_rec(slot, f.span()), 0);
    ASSERT_EQ(delete_rec(slot, f.span()), 0);
  }
  // Adds `a` with the write rule in force and expects `want`; once the file is closed, both
  // of its files hold exactly what they held before.
  void add_changes_nothing(item a, FaultEnv::rule write_rule, io_status want) {
    auto d = data(), x = index();
    fenv.write_rule = write_rule;
    EXPECT_EQ(add_rec(slot, a.span()), want);
    fenv.write_rule = {};
    ASSERT_EQ(close_file(slot), 0);
    slot = -1;
    EXPECT_EQ(data(), d);
    EXPECT_EQ(index(), x);
  }
};

TEST_F(Faults, AddWithFailingRecordWriteChangesNothing) {
  reopen(false);
  fill(10);
  reopen(true);
  add_changes_nothing(item("NEW", 1), {"ITEMS.DAT", 0}, IODATWRITE);
}

TEST_F(Faults, AddIntoADeletedPlaceWithFailingWriteKeepsTheChain) {
  reopen(false);
  fill(10);
  delete_item("K00004");
  reopen(true);
  add_changes_nothing(item("NEW", 1), {"ITEMS.DAT", 0, true}, IODATWRITE);  // half the record is written
}

TEST_F(Faults, DuplicateAddIntoADeletedPlaceKeepsTheChain) {
  reopen(false);
  fill(10);
  delete_item("K00004");
  reopen(true);
  add_changes_nothing(item("K00007", 1), {}, IODUP);
}

TEST_F(Faults, AddWhoseNewNodeCannotBeWrittenIsUndone) {
  reopen(false);
  fill(50);  // one full leaf: the next key opens a new node, written at once
  reopen(true);
  auto d = data();
  auto before = ids();
  fenv.write_rule = {"ITEMS.IDX", 0};
  item a("K99999", 1);
  EXPECT_EQ(add_rec(slot, a.span()), IOIDXWRITE);
  fenv.write_rule = {};
  EXPECT_EQ(ids(), before);
  EXPECT_TRUE(check_integrity(slot).empty());
  reopen(false);
  EXPECT_EQ(ids(), before);
  EXPECT_EQ(data(), d);
  EXPECT_TRUE(check_integrity(slot).empty());
}

TEST_F(Faults, UpdateWithFailingRecordWriteIsUndone) {
  reopen(false);
  fill(20);
  reopen(true);
  auto d = data();
  item f("K00005", 0);
  ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
  ASSERT_EQ(find_rec(slot, f.span()), 0);
  item u("K77777", 2, "changed");
  fenv.write_rule = {"ITEMS.DAT", 0};
  EXPECT_EQ(update_rec(slot, u.span()), IODATWRITE);
  fenv.write_rule = {};
  auto now = ids();
  EXPECT_EQ(std::count(now.begin(), now.end(), "K00005"), 1);
  EXPECT_EQ(std::count(now.begin(), now.end(), "K77777"), 0);
  EXPECT_TRUE(check_integrity(slot).empty());
  reopen(false);
  EXPECT_EQ(data(), d);
  EXPECT_TRUE(check_integrity(slot).empty());
}

// A node whose write came up short stays changed in memory and is written again when its
// level is loaded with another node, or at CLOSE, which reports it when it fails there.
TEST_F(Faults, NodeWriteThatCameUpShortIsTriedAgain) {
  reopen(false);
  fill(150, 0, 2);  // leaves of 50, 50, 50
  reopen(true);
  item a("K00010", 1);
  ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
  ASSERT_EQ(find_rec(slot, a.span()), 0);
  fenv.write_rule = {"ITEMS.IDX", 0, true, true};
  EXPECT_EQ(delete_rec(slot, a.span()), IOIDXWRITE);  // and putting it back comes up short too
  fenv.write_rule = {};
  item f("K00290", 0);
  ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
  EXPECT_EQ(find_rec(slot, f.span()), 0);  // loads another leaf, writing the first one whole
  reopen(false);
  EXPECT_EQ(ids().size(), 150u);
  EXPECT_TRUE(check_integrity(slot).empty());
  reopen(true);
  // A change still to be written at CLOSE (a byte of an unused slot of the root) fails there.
  auto& kd = detail::F(slot).keys[0];
  kd.nodes[0].img.back() ^= 1;
  kd.dirty[0] = 1;
  fenv.write_rule = {"ITEMS.IDX", 0, false, true};
  EXPECT_EQ(close_file(slot), IOIDXWRITE);
  EXPECT_EQ(open_file_slots[static_cast<std::size_t>(slot)].in_use, 0);
  slot = -1;
  fenv.write_rule = {};
  fenv.fail_close = true;
  slot = open_items();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(close_file(slot), IOIDXWRITE);
  slot = -1;
}

TEST_F(Faults, ShortNodeReadIsAnError) {
  reopen(false);
  fill(200);
  ASSERT_EQ(close_file(slot), 0);
  slot = -1;
  auto x = index();
  x.resize(x.size() - 10);  // the last node made is cut short
  spit(tmp_ / "ITEMS.IDX", x);
  slot = open_items();
  ASSERT_GE(slot, 0);
  item r;
  io_status st = first_rec(slot, r.span());
  int n = 0;
  while (st == 0) {
    ++n;
    st = next_rec(slot, r.span());
  }
  EXPECT_EQ(st, IOIDXREAD);
  EXPECT_LT(n, 200);
}

TEST_F(Faults, ShortRecordReadIsAnErrorAndLeavesTheBuffer) {
  reopen(false);
  fill(5);
  ASSERT_EQ(close_file(slot), 0);
  slot = -1;
  auto d = data();
  d.resize(d.size() - 3);
  spit(tmp_ / "ITEMS.DAT", d);
  slot = open_items();
  item r;
  r.bytes.fill(0xAB);
  ASSERT_EQ(last_rec(slot, r.span()), IODATREAD);
  EXPECT_TRUE(std::all_of(r.bytes.begin(), r.bytes.end(), [](std::uint8_t c) { return c == 0xAB; }));
}

TEST_F(Faults, ShortReadFromTheFileLayerIsAnError) {
  reopen(false);
  fill(200);
  reopen(true);
  fenv.read_rule = {"ITEMS.IDX", 0, true};
  item f("K00150", 0);
  ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
  EXPECT_EQ(find_rec(slot, f.span()), IOIDXREAD);
  fenv.read_rule = {"ITEMS.DAT", 0, true};
  EXPECT_EQ(find_rec(slot, f.span()), IODATREAD);
  fenv.read_rule = {};
  EXPECT_EQ(find_rec(slot, f.span()), 0);
}

TEST_F(Faults, DamagedNodeCountGivesAStatus) {
  reopen(false);
  fill(120);
  auto& kd = detail::F(slot).keys[0];
  const std::int32_t leaf = detail::ptr_of(kd, kd.nodes[0], 1);
  ASSERT_EQ(close_file(slot), 0);
  slot = -1;
  auto x = index();
  put_i16(x, static_cast<std::size_t>(leaf) + 2, 999);
  spit(tmp_ / "ITEMS.IDX", x);
  slot = open_items();
  item f("K00070", 0);
  ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
  EXPECT_EQ(find_rec(slot, f.span()), IOIDXREAD);
  EXPECT_FALSE(check_integrity(slot).empty());
}

TEST_F(Faults, DamagedChainsGiveAStatus) {
  reopen(false);
  fill(10);
  auto& fe = detail::F(slot);
  const std::size_t chain = static_cast<std::size_t>(fe.chain_place);
  const std::size_t free_head = static_cast<std::size_t>(fe.keys[0].free_head_place);
  ASSERT_EQ(close_file(slot), 0);
  slot = -1;
  auto good = index();
  auto x = good;
  put_i32(x, chain, 7);  // not a record boundary
  spit(tmp_ / "ITEMS.IDX", x);
  slot = open_items();
  auto d = data();
  item a("NEW", 1);
  EXPECT_EQ(add_rec(slot, a.span()), IOIDXREAD);
  EXPECT_EQ(data(), d);
  ASSERT_EQ(close_file(slot), 0);
  x = good;
  put_i32(x, free_head, 123456789);
  spit(tmp_ / "ITEMS.IDX", x);
  slot = open_items();
  io_status st = 0;
  for (int i = 0; i < 60 && st == 0; ++i) {
    char id[9];
    std::snprintf(id, sizeof id, "N%05d", i);
    item b(id, 1);
    st = add_rec(slot, b.span());
  }
  EXPECT_EQ(st, IOIDXREAD);
  EXPECT_TRUE(check_integrity(slot).size() <= 1u);
}

}  // namespace
}  // namespace qv::db::testing
