// A seeded random-bytes loop over the header and node reader: damaged index and data files
// must give statuses or the engine's clean fatal stop, never a read or write outside a buffer
// (run it under the sanitize preset to have that checked).
#include <gtest/gtest.h>

#include <random>

#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

struct stopped {};

class Fuzz : public DbTest {};

TEST_F(Fuzz, DamagedFilesNeverBreakTheEngine) {
  set_new_file_elements(4);
  int s = open_items(34);
  ASSERT_GE(s, 0);
  add_damage_seed(s);
  ASSERT_EQ(close_file(s), 0);
  const auto good_idx = slurp(tmp_ / "ITEMS.IDX"), good_dat = slurp(tmp_ / "ITEMS.DAT");
  set_fatal_handler([](int, const std::string&) { throw stopped{}; });
  std::mt19937 rng(20261221);
  int opened = 0, stops = 0;
  for (int round = 0; round < 400; ++round) {
    auto idx = good_idx, dat = good_dat;
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      auto& v = (rng() % 5 == 0) ? dat : idx;
      if (v.empty()) continue;
      std::size_t at = rng() % 3 == 0 ? rng() % std::min<std::size_t>(v.size(), 160) : rng() % v.size();
      v[at] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
    }
    if (rng() % 10 == 0) idx.resize(rng() % idx.size());
    if (rng() % 10 == 0) dat.resize(rng() % (dat.size() + 1));
    spit(tmp_ / "ITEMS.IDX", idx);
    spit(tmp_ / "ITEMS.DAT", dat);
    try {
      s = open_items();
      if (s < 0) continue;
      ++opened;
      item x;
      int steps = 0;
      for (io_status st = first_rec(s, x.span()); st == 0 && steps < 300; st = next_rec(s, x.span())) ++steps;
      for (io_status st = last_rec(s, x.span()); st == 0 && steps < 600; st = prev_rec(s, x.span())) ++steps;
      select_key(s, 2, 0, 0);
      for (io_status st = first_rec(s, x.span()); st == 0 && steps < 900; st = next_rec(s, x.span())) ++steps;
      select_key(s, 1, 1, 0);
      item f("K037", 0);
      if (find_rec(s, f.span()) == 0) {
        item u("K037", 3, "changed");
        update_rec(s, u.span());
        delete_rec(s, u.span());
      }
      item n("NEW", 1);
      add_rec(s, n.span());
      check_integrity(s);
      close_file(s);
    } catch (const stopped&) {
      ++stops;
      abandon_all();
      install_driver(1);
    }
  }
  EXPECT_GT(opened, 50);
  RecordProperty("clean_stops", stops);
}

}  // namespace
}  // namespace qv::db::testing
