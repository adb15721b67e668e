// Model-based test: random adds, updates, deletes, finds and walks in both keys, with closes
// and reopens, checked against an in-memory model and the integrity walk.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "database/engine.h"
#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

// Runs 2500 random steps per seed against the table and against a plain map, and compares status,
// record bytes and data offsets after each step. The model also predicts where each added record
// lands, from a stack of freed places and the end of the data. Key 1 in positioned mode is the
// resting state: branches that select another key or the exact mode restore it before the next
// step. Now and then, and at the end, the table is reopened, checked for integrity and walked
// through both keys.
struct model_rec {
  item rec;
  std::int32_t offset;
};

class Model : public DbTest, public ::testing::WithParamInterface<int> {
 protected:
  // Its sorted order is the expected key 1 order, because the ids have a fixed width: K00009 sorts
  // before K00010.
  std::map<std::string, model_rec> by_id;
  std::vector<std::int32_t> freed;  // deleted places, reused last-deleted first
  // Where the next record goes when no freed place is left; it grows by one record length per such
  // add.
  std::int32_t end = 0;
  int slot = -1;

  std::string id_of(int n) {
    char b[9];
    std::snprintf(b, sizeof b, "K%05d", n);
    return b;
  }

  // The records in key 2 order: group, then data offset.
  std::vector<std::string> group_order() {
    std::vector<std::pair<std::pair<int, std::int32_t>, std::string>> v;
    for (auto& [id, m] : by_id) v.push_back({{m.rec.group(), m.offset}, id});
    std::sort(v.begin(), v.end());
    std::vector<std::string> out;
    for (auto& e : v) out.push_back(e.second);
    return out;
  }

  // The model keeps its freed list across the reopen, so the table must hand out freed places in
  // the same order afterwards.
  void reopen() {
    ASSERT_EQ(close_file(slot), 0);
    slot = open_items();
    ASSERT_GE(slot, 0);
  }

  void check_sound() {
    auto p = check_integrity(slot);
    ASSERT_TRUE(p.empty()) << p.front();
  }

  void scan_both_keys() {
    item r;
    ASSERT_EQ(select_key(slot, 1, 0, 0), 0);
    std::vector<std::string> got;
    // The loop ends on any nonzero status, so a walk that fails early shows up as a short list in
    // the comparison below.
    for (io_status st = first_rec(slot, r.span()); st == 0; st = next_rec(slot, r.span())) {
      got.push_back(r.id());
      ASSERT_EQ(by_id.at(r.id()).rec.bytes, r.bytes);
    }
    std::vector<std::string> want;
    for (auto& [id, m] : by_id) want.push_back(id);
    ASSERT_EQ(got, want);
    ASSERT_EQ(select_key(slot, 2, 0, 0), 0);
    got.clear();
    // Key 2 is walked backwards and the result reversed, so this scan covers prev_rec as the first
    // one covers next_rec.
    for (io_status st = last_rec(slot, r.span()); st == 0; st = prev_rec(slot, r.span())) got.push_back(r.id());
    std::reverse(got.begin(), got.end());
    ASSERT_EQ(got, group_order());
    ASSERT_EQ(select_key(slot, 1, 0, 0), 0);
  }
};

TEST_P(Model, RandomOperationsMatchTheModel) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()));
  // Seeds 1 to 8 use each node size twice; seed 1, for example, gives index 1 and so 4 elements.
  // The size must be set before the table is created.
  const int elements = std::array<int, 4>{3, 4, 5, 7}[static_cast<std::size_t>(GetParam()) % 4];
  set_new_file_elements(elements);
  slot = open_items(34);
  ASSERT_GE(slot, 0);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // With only 400 ids for 2500 steps, adds and renames often meet an id that exists.
  const int pool = 400;
  for (int step = 0; step < 2500; ++step) {
    int op = pick(100);
    item r;
    if (op < 40) {  // ADD
      std::string id = id_of(pick(pool));
      item a(id, pick(12), "t" + std::to_string(step));
      io_status st = add_rec(slot, a.span());
      // A refused add must take no place, so freed and end stay as they are.
      if (by_id.count(id)) {
        ASSERT_EQ(st, IODUP) << step;
      } else {
        ASSERT_EQ(st, 0) << step;
        std::int32_t off = end;
        if (!freed.empty()) {
          off = freed.back();
          freed.pop_back();
        } else {
          end += item::kLength;
        }
        ASSERT_EQ(current_data_offset(slot), off);
        by_id[id] = {a, off};
      }
    } else if (op < 55 && !by_id.empty()) {  // UPDATE, sometimes of the id
      auto it = std::next(by_id.begin(), pick(static_cast<int>(by_id.size())));
      // Exact mode makes the find stop at this very record, which then is the one update_rec
      // changes.
      ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
      item f(it->first, 0);
      ASSERT_EQ(find_rec(slot, f.span()), 0);
      ASSERT_EQ(f.bytes, it->second.rec.bytes);
      std::string nid = pick(4) == 0 ? id_of(pick(pool)) : it->first;
      item u(nid, pick(12), "u" + std::to_string(step));
      io_status st = update_rec(slot, u.span());
      // Keeping its own id is no duplicate; only an id held by another record is refused.
      if (nid != it->first && by_id.count(nid)) {
        ASSERT_EQ(st, IODUP) << step;
      } else {
        ASSERT_EQ(st, 0) << step;
        // The offset is copied before erase ends the iterator's life. An update leaves the record
        // in its place, even under a new id.
        model_rec m{u, it->second.offset};
        by_id.erase(it);
        by_id[nid] = m;
      }
      ASSERT_EQ(select_key(slot, 1, 0, 0), 0);
    } else if (op < 70 && !by_id.empty()) {  // DELETE, then NEXT reads the follower
      auto it = std::next(by_id.begin(), pick(static_cast<int>(by_id.size())));
      item f(it->first, 0);
      ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
      ASSERT_EQ(find_rec(slot, f.span()), 0);
      // Changing the mode keeps the found record current, so the delete still applies to it, and
      // the step after it is free to move to a different id.
      ASSERT_EQ(select_key(slot, 1, 0, 0), 0);
      ASSERT_EQ(delete_rec(slot, f.span()), 0) << step;
      freed.push_back(it->second.offset);
      auto follower = std::next(it);
      io_status st = next_rec(slot, r.span());
      if (follower == by_id.end()) {
        ASSERT_EQ(st, IOEOF);
      } else {
        ASSERT_EQ(st, 0);
        ASSERT_EQ(r.id(), follower->first);
      }
      by_id.erase(it);
    } else if (op < 85) {  // FIND positioned, then a short walk
      std::string id = id_of(pick(pool));
      item f(id, 0);
      io_status st = find_rec(slot, f.span());
      // lower_bound gives the first id not less than the one sought, which is what a positioned
      // find must return.
      auto it = by_id.lower_bound(id);
      if (it == by_id.end()) {
        ASSERT_EQ(st, IOEOF);
        continue;
      }
      ASSERT_EQ(st, 0);
      ASSERT_EQ(f.id(), it->first);
      int dir = pick(2) ? 1 : -1;
      for (int k = 0; k < 4; ++k) {
        st = dir > 0 ? next_rec(slot, r.span()) : prev_rec(slot, r.span());
        if (dir > 0) {
          ++it;
          if (it == by_id.end()) {
            ASSERT_EQ(st, IOEOF);
            break;
          }
        } else {
          // The start is tested before stepping back, since a map iterator must not move before
          // begin.
          if (it == by_id.begin()) {
            ASSERT_EQ(st, IOTOF);
            break;
          }
          --it;
        }
        ASSERT_EQ(st, 0);
        ASSERT_EQ(r.id(), it->first);
      }
    } else if (op < 92) {  // exact FIND on the duplicates key, then its equals in order
      int grp = pick(12);
      ASSERT_EQ(select_key(slot, 2, 1, 0), 0);
      item f("", grp);
      io_status st = find_rec(slot, f.span());
      std::vector<std::string> want;
      for (auto& id : group_order())
        if (by_id[id].rec.group() == grp) want.push_back(id);
      if (want.empty()) {
        ASSERT_EQ(st, IONOKEY);
      } else {
        ASSERT_EQ(st, 0);
        std::vector<std::string> got{f.id()};
        while (next_rec(slot, f.span()) == 0) got.push_back(f.id());
        // Records of one group must come in data offset order, not id order.
        ASSERT_EQ(got, want);
      }
      ASSERT_EQ(select_key(slot, 1, 0, 0), 0);
    } else if (op < 96) {
      reopen();
    } else {
      check_sound();
      scan_both_keys();
    }
    // A failed ASSERT inside reopen, check_sound or scan_both_keys leaves only that helper, so the
    // test has to stop itself here.
    if (HasFatalFailure()) return;
  }
  check_sound();
  scan_both_keys();
  // A leaf has height 0, so a root of height 2 means at least three levels.
  EXPECT_GE(detail::F(slot).keys[0].nodes[0].height, 2) << "the tree should have grown deep";
  reopen();
  check_sound();
  scan_both_keys();
}

INSTANTIATE_TEST_SUITE_P(Seeds, Model, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8));

}  // namespace
}  // namespace qv::db::testing
