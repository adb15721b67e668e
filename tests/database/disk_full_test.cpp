// A full disk: appends to the index, data and memo files that do not fit, whole or in part.
// The ADD that meets it reports the failure and leaves the files as they were (what it
// appended is cut off again); the table stays sound, through a reopen too, and ADD works
// again once there is room.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "database/engine.h"
#include "tests/database/db_test_util.h"
#include "tests/database/disk_full_env.h"

namespace qv::db::testing {
namespace {

class DiskFull : public DbTest, public ::testing::WithParamInterface<bool> {
 protected:
  DiskFullEnv denv;
  void SetUp() override {
    DbTest::SetUp();
    set_env(&denv);
    set_new_file_elements(5);  // many splits, and a tree of several levels, from few records
  }
  bool reopen_while_full() const { return GetParam(); }
  std::uintmax_t size_of(const std::string& name) { return fs::file_size(tmp_ / name); }
};

// True when n bytes are whole nodes of the keys of an open file (a sum of their node sizes).
bool whole_nodes(int slot, std::uintmax_t n) {
  auto& fe = detail::F(slot);
  std::vector<bool> can(static_cast<std::size_t>(n) + 1, false);
  can[0] = true;
  for (std::size_t i = 1; i <= n; ++i)
    for (auto& kd : fe.keys) {
      const std::size_t size = static_cast<std::size_t>(detail::node_bytes(fe.elements, kd.key_length));
      if (size <= i && can[i - size]) can[i] = true;
    }
  return can[static_cast<std::size_t>(n)];
}

std::vector<std::string> scan(int slot, int key) {
  std::vector<std::string> ids;
  item r;
  select_key(slot, key, 0, 0);
  for (io_status st = first_rec(slot, r.span()); st == 0; st = next_rec(slot, r.span())) ids.push_back(r.id());
  return ids;
}

void expect_sound(int slot, const std::map<std::string, item>& live, const std::string& when) {
  auto problems = check_integrity(slot);
  EXPECT_TRUE(problems.empty()) << when << ": " << problems.front();
  std::vector<std::string> want;
  for (auto& [id, r] : live) want.push_back(id);
  EXPECT_EQ(scan(slot, 1), want) << when;
  auto by_group = scan(slot, 2);
  std::sort(by_group.begin(), by_group.end());
  EXPECT_EQ(by_group, want) << when;
}

TEST_P(DiskFull, AddThatDoesNotFitChangesNothing) {
  std::vector<int> ids(200);
  for (int i = 0; i < 200; ++i) ids[static_cast<std::size_t>(i)] = i;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(3));
  std::set<io_status> seen;
  // Each room runs out at another step: in a record, in a node of either key, part way or at
  // the first byte.
  for (int room = 0; room < 700; room += 3) {
    SCOPED_TRACE("room " + std::to_string(room));
    const std::string name = "T" + std::to_string(room);
    denv.room = -1;
    int slot = open_items(34, name);
    ASSERT_GE(slot, 0);
    std::map<std::string, item> live;
    std::size_t next = 0;
    auto add_next = [&] {
      char id[9];
      std::snprintf(id, sizeof id, "K%05d", ids[next]);
      item a(id, ids[next] % 4, "x");
      io_status st = add_rec(slot, a.span());
      if (st == 0) {
        live[a.id()] = a;
        ++next;
      }
      return st;
    };
    for (int i = 0; i < 20; ++i) ASSERT_EQ(add_next(), 0);
    denv.room = room;
    io_status st = 0;
    std::uintmax_t idx = 0, dat = 0;
    while (st == 0 && next < ids.size()) {
      idx = size_of(name + ".IDX");
      dat = size_of(name + ".DAT");
      st = add_next();
    }
    ASSERT_NE(st, 0) << "the disk never filled";
    seen.insert(st);
    EXPECT_TRUE(st == IODATWRITE || st == IOIDXWRITE) << status_name(st);
    // The index may keep whole nodes that a key which had taken the record made (its split
    // stays when the ADD is undone); anything else appended is cut off.
    ASSERT_GE(size_of(name + ".IDX"), idx);
    EXPECT_TRUE(whole_nodes(slot, size_of(name + ".IDX") - idx)) << size_of(name + ".IDX") - idx;
    EXPECT_EQ(size_of(name + ".DAT"), dat) << "what the data file appended is cut off";
    expect_sound(slot, live, "after the failure");
    if (reopen_while_full()) {
      ASSERT_EQ(close_file(slot), 0);
      slot = open_items(33, name);
      ASSERT_GE(slot, 0);
      expect_sound(slot, live, "reopened on the full disk");
    }
    denv.room = -1;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(add_next(), 0) << "with room again";
    ASSERT_EQ(close_file(slot), 0);
    slot = open_items(33, name);
    ASSERT_GE(slot, 0);
    expect_sound(slot, live, "reopened with room");
    ASSERT_EQ(close_file(slot), 0);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(seen, (std::set<io_status>{IODATWRITE, IOIDXWRITE})) << "both files ran out at some room";
}

// Memo texts are appended in blocks of their own; one that does not fit leaves no block.
TEST_P(DiskFull, MemoTextThatDoesNotFitLeavesNoBlock) {
  std::array<field_definition, 3> f{{{"ID", FT_TEXT, 6, 0, {0, 0}}, {"NOTE", FT_MEMO, 100, 6, {0, 0}}, {nullptr, 0, 0, 0, {0, 0}}}};
  std::array<key_definition, 2> k{{{1, 0, {0}, {6}, {0}}, {-1, 0, {0}, {0}, {0}}}};
  auto record = [](int i) {
    std::array<std::uint8_t, 106> r{};
    put_text(r, 0, 6, "N" + std::to_string(i));
    const std::string note(static_cast<std::size_t>(5 + i % 60), static_cast<char>('a' + i % 26));
    std::memcpy(r.data() + 6, note.data(), note.size());
    return r;
  };
  for (int room = 0; room < 300; room += 5) {
    SCOPED_TRACE("room " + std::to_string(room));
    const std::string name = "M" + std::to_string(room);
    denv.room = -1;
    init_file("", nullptr, nullptr, 1);
    int slot = open_file(base(name).c_str(), 106, k.data(), f.data(), 34, 1);
    ASSERT_GE(slot, 0);
    int added = 0;
    for (; added < 10; ++added) {
      auto r = record(added);
      ASSERT_EQ(add_rec(slot, r), 0);
    }
    denv.room = room;
    io_status st = 0;
    std::uintmax_t mem = 0;
    for (; st == 0; ++added) {
      mem = size_of(name + ".MEM");
      auto r = record(added);
      st = add_rec(slot, r);
    }
    --added;
    EXPECT_EQ(size_of(name + ".MEM"), mem);
    if (reopen_while_full()) {
      ASSERT_EQ(close_file(slot), 0);
      slot = open_file(base(name).c_str(), 106, k.data(), f.data(), 33, 1);
      ASSERT_GE(slot, 0);
    }
    denv.room = -1;
    auto r = record(added);
    ASSERT_EQ(add_rec(slot, r), 0);
    ++added;
    auto problems = check_integrity(slot);
    EXPECT_TRUE(problems.empty()) << problems.front();
    for (int i = 0; i < added; ++i) {
      auto want = record(i), got = want;
      std::fill(got.begin() + 6, got.end(), 0);
      ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
      ASSERT_EQ(find_rec(slot, got), 0) << i;
      EXPECT_EQ(got, want) << i;
    }
    ASSERT_EQ(close_file(slot), 0);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Reopen, DiskFull, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ReopenedWhileFull" : "Open"; });

}  // namespace
}  // namespace qv::db::testing
