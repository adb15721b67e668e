// Appends kept in memory: the same files once closed, reads that see the kept bytes, and a
// failed write at CLOSE reported.
#include <gtest/gtest.h>

#include <random>

#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

// Runs the same table operations with and without an append buffer and compares the ids read back
// and the closed files byte for byte. Each test sets the buffer size before it opens its table,
// and TearDown puts it back to 0 so that no size carries over into the next test.
class TailBuffer : public DbTest {
 protected:
  void TearDown() override {
    set_append_buffer(0);
    DbTest::TearDown();
  }
  // Adds, deletes, updates and re-adds a few hundred items; returns the ids in key order.
  std::vector<std::string> work(const std::string& name) {
    int s = open_items(34, name);
    EXPECT_GE(s, 0);
    // The fixed seed gives both calls the same keys and amounts; without it the two tables could
    // not be compared.
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) {
      item a("K" + std::to_string(rng() % 1000), static_cast<int>(rng() % 9), "t");
      add_rec(s, a.span());
      // Rounds 0, 7, 14 up to 399 look up the id just drawn and delete the record found, so
      // deletions fall between appends.
      if (i % 7 == 0) {
        item f(a.id(), 0);
        select_key(s, 1, 1, 0);
        if (find_rec(s, f.span()) == 0) delete_rec(s, f.span());
        select_key(s, 1, 0, 0);
      }
    }
    EXPECT_TRUE(check_integrity(s).empty());
    std::vector<std::string> ids;
    item r;
    // Any nonzero status ends the walk, an error as well as the end of the table.
    for (io_status st = first_rec(s, r.span()); st == 0; st = next_rec(s, r.span())) ids.push_back(r.id());
    EXPECT_EQ(close_file(s), 0);
    return ids;
  }
};

TEST_F(TailBuffer, FilesAreTheSameOnceClosed) {
  auto plain = work("PLAIN");
  set_append_buffer(512);
  auto kept = work("KEPT");
  EXPECT_EQ(plain, kept);
  EXPECT_EQ(slurp(tmp_ / "PLAIN.DAT"), slurp(tmp_ / "KEPT.DAT"));
  EXPECT_EQ(slurp(tmp_ / "PLAIN.IDX"), slurp(tmp_ / "KEPT.IDX"));
}

TEST_F(TailBuffer, AppendsWaitUntilCloseOrAFullBuffer) {
  set_append_buffer(1 << 20);
  int s = open_items(34);
  for (int i = 0; i < 20; ++i) {
    item a("K" + std::to_string(100 + i), 1);
    ASSERT_EQ(add_rec(s, a.span()), 0);
  }
  EXPECT_EQ(fs::file_size(tmp_ / "ITEMS.DAT"), 0u);
  item f("K105", 0);
  ASSERT_EQ(select_key(s, 1, 1, 0), 0);
  ASSERT_EQ(find_rec(s, f.span()), 0) << "reads see the kept records";
  ASSERT_EQ(close_file(s), 0);
  EXPECT_EQ(fs::file_size(tmp_ / "ITEMS.DAT"), 20u * item::kLength);
}

TEST_F(TailBuffer, AFailedWriteAtCloseIsReported) {
  FaultEnv fenv;
  set_env(&fenv);
  set_append_buffer(1 << 20);
  int s = open_items(34);
  item a("K1", 1);
  ASSERT_EQ(add_rec(s, a.span()), 0);
  // Set only after the add has returned 0, so the failure can surface only at the close.
  fenv.write_rule = {"ITEMS.DAT", 0};
  EXPECT_EQ(close_file(s), IODATWRITE);
}

}  // namespace
}  // namespace qv::db::testing
