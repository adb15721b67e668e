// A program that stops without CLOSE: abandoned in the process (nothing more is written), or a
// child process killed with SIGKILL. Whatever an operation reported as done is in the files:
// the table reopens sound, and every record is found through every key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>

#include "database/engine.h"
#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

// Runs adds and deletes on a table with small nodes, stops at a chosen moment without closing it,
// then reopens it and compares it with a replay of the same operations. Each case combines an
// order of ids, a moment and a way to stop. The moment is recognised from outside, by the index
// file growing or the root getting higher during one operation. Only the count of finished
// operations is carried over the stop; the list itself is built beforehand, so it is the same on
// both sides.
enum class order { ascending, random, mixed };
enum class stop_at { mid_leaf, leaf_split, level_grown, delete_done };
enum class how { abandon, sigkill };

struct stop_case {
  order o;
  stop_at at;
  how h;
};

// The enum values index these arrays, so the names must stay in the order in which the enums
// declare them.
std::string name_of(const stop_case& c) {
  const char* o[] = {"Ascending", "Random", "Mixed"};
  const char* a[] = {"MidLeaf", "AfterLeafSplit", "AfterLevelGrown", "AfterDelete"};
  const char* h[] = {"Abandoned", "Killed"};
  return std::string(o[static_cast<int>(c.o)]) + a[static_cast<int>(c.at)] + h[static_cast<int>(c.h)];
}
std::string case_name(const ::testing::TestParamInfo<stop_case>& i) { return name_of(i.param); }
// The test library finds this by its name and argument type and uses it to print a case in its
// messages.
void PrintTo(const stop_case& c, std::ostream* os) { *os << name_of(c); }

// For a delete, only the id of rec is used.
struct op {
  bool add;
  item rec;
};

class Stop : public DbTest, public ::testing::WithParamInterface<stop_case> {
 protected:
  static constexpr int kElements = 5;  // deep trees and many splits from few records

  // Adds of 600 ids in the case's order; mixed deletes about one live record in three.
  std::vector<op> make_ops() {
    std::vector<int> ids(600);
    for (int i = 0; i < 600; ++i) ids[static_cast<std::size_t>(i)] = i;
    // The fixed seed gives the same list on each run, so a case always stops after the same
    // operation.
    std::mt19937 rng(11);
    if (GetParam().o != order::ascending) std::shuffle(ids.begin(), ids.end(), rng);
    std::vector<op> ops;
    std::vector<item> live;
    for (int id : ids) {
      // Deletes are drawn only from ids already added and still live, so the search that comes
      // before each delete has a record to find.
      if (GetParam().o == order::mixed && !live.empty() && rng() % 3 == 0) {
        const std::size_t k = rng() % live.size();
        ops.push_back({false, live[k]});
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
      }
      char b[9];
      std::snprintf(b, sizeof b, "K%05d", id);
      ops.push_back({true, item(b, id % 7, "t")});
      live.push_back(ops.back().rec);
    }
    return ops;
  }

  // A delete first makes its record current through an exact search on key 1. The first nonzero
  // status is handed back, so a failed search never leads to a delete.
  io_status run(int slot, op& o) {
    if (o.add) return add_rec(slot, o.rec.span());
    item f(o.rec.id(), 0);
    if (io_status st = select_key(slot, 1, 1, 0)) return st;
    if (io_status st = find_rec(slot, f.span())) return st;
    return delete_rec(slot, f.span());
  }

  // Runs the operations until the case's moment has come (from the 40th operation on) and
  // returns how many ran; each one must succeed.
  int run_until_stop(int slot, std::vector<op>& ops) {
    const fs::path idx = tmp_ / "ITEMS.IDX";
    for (std::size_t i = 0; i < ops.size(); ++i) {
      // Size and height are taken before the operation, because the moment is defined by what this
      // single operation changes.
      const auto size = fs::file_size(idx);
      const int height = root_height(slot);
      if (run(slot, ops[i]) != 0) return -1;
      const bool grew = fs::file_size(idx) > size, deeper = root_height(slot) > height;
      bool now = false;
      switch (GetParam().at) {
        case stop_at::mid_leaf: now = ops[i].add && !grew; break;
        // A new level also makes the file grow, so the height test keeps a plain leaf split apart
        // from it.
        case stop_at::leaf_split: now = ops[i].add && grew && !deeper; break;
        case stop_at::level_grown: now = deeper; break;
        case stop_at::delete_done: now = !ops[i].add; break;
      }
      // The index becomes a count: stopping at i = 52 returns 53, and the replay then covers
      // operations 0 to 52.
      if (now && i >= 40) return static_cast<int>(i) + 1;
    }
    // The caller sees -1 both when an operation failed and when the moment never came.
    return -1;
  }

  static int root_height(int slot) { return detail::F(slot).keys[0].nodes[0].height; }

  // Every record the first `done` operations left is found by both keys, and nothing else.
  void expect_whole(int slot, const std::vector<op>& ops, int done) {
    // Replaying the finished operations in a map gives the records that must have survived.
    std::map<std::string, item> live;
    for (int i = 0; i < done; ++i) {
      const op& o = ops[static_cast<std::size_t>(i)];
      if (o.add) live[o.rec.id()] = o.rec;
      else live.erase(o.rec.id());
    }
    auto problems = check_integrity(slot);
    EXPECT_TRUE(problems.empty()) << problems.front();
    item r;
    std::vector<std::string> by_id;
    ASSERT_EQ(select_key(slot, 1, 0, 0), 0);
    for (io_status st = first_rec(slot, r.span()); st == 0; st = next_rec(slot, r.span())) {
      by_id.push_back(r.id());
      // An id that should not exist is compared with a blank item, so the lookup never adds it to
      // live.
      EXPECT_EQ(live.count(r.id()) ? live[r.id()].bytes : item().bytes, r.bytes) << r.id();
    }
    std::vector<std::string> want;
    for (auto& [id, rec] : live) want.push_back(id);
    EXPECT_EQ(by_id, want);
    // Within a group the order follows data offsets, which this replay does not track. So the walk
    // checks that groups never decrease, and the sets check that the members match.
    std::multiset<std::pair<int, std::string>> by_group, want_group;
    int last_group = INT16_MIN;
    ASSERT_EQ(select_key(slot, 2, 0, 0), 0);
    for (io_status st = first_rec(slot, r.span()); st == 0; st = next_rec(slot, r.span())) {
      EXPECT_GE(r.group(), last_group);
      last_group = r.group();
      by_group.insert({r.group(), r.id()});
    }
    for (auto& [id, rec] : live) want_group.insert({rec.group(), id});
    EXPECT_EQ(by_group, want_group);
  }
};

TEST_P(Stop, EverythingReportedIsInTheFiles) {
  set_new_file_elements(kElements);
  auto ops = make_ops();
  int done = -1;
  if (GetParam().h == how::abandon) {
    const int slot = open_items(34);
    ASSERT_GE(slot, 0);
    done = run_until_stop(slot, ops);
    abandon_all();  // the program ends here: nothing more reaches the files
    // The driver is installed again after the abandon, before the table is reopened below.
    install_driver(1);
  } else {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The fork comes before any open, so only the child has the table open. It inherits ops, and
    // the parent needs nothing but the count.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      const int slot = open_items(34);
      std::int32_t n = slot < 0 ? -1 : run_until_stop(slot, ops);
      // The count is sent only after the operations have returned, so the parent cannot kill the
      // child in the middle of one.
      if (::write(fds[1], &n, sizeof n) != sizeof n) std::_Exit(1);
      ::pause();  // killed here, with the table open
      // _Exit skips exit handlers and destructors, so the child cannot tidy up the table or go on
      // as a second test run.
      std::_Exit(0);
    }
    ::close(fds[1]);
    std::int32_t n = -1;
    // The parent has closed its own write end, so if the child dies early this read returns 0
    // instead of waiting for ever.
    ASSERT_EQ(::read(fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Waiting first makes sure the child is gone before the files are reopened, and this confirms
    // that a signal ended it, not a normal exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    done = n;
  }
  ASSERT_GT(done, 0) << "the moment to stop never came";
  const int slot = open_items(33);
  ASSERT_GE(slot, 0);
  expect_whole(slot, ops, done);
}

// Only the mixed order contains deletes, so delete_done is paired with it alone; in another order
// the moment would never come and the case would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stop,
    ::testing::Values(stop_case{order::ascending, stop_at::mid_leaf, how::abandon},
                      stop_case{order::ascending, stop_at::leaf_split, how::abandon},
                      stop_case{order::ascending, stop_at::level_grown, how::abandon},
                      stop_case{order::random, stop_at::mid_leaf, how::abandon},
                      stop_case{order::random, stop_at::leaf_split, how::abandon},
                      stop_case{order::random, stop_at::level_grown, how::abandon},
                      stop_case{order::mixed, stop_at::mid_leaf, how::abandon},
                      stop_case{order::mixed, stop_at::leaf_split, how::abandon},
                      stop_case{order::mixed, stop_at::level_grown, how::abandon},
                      stop_case{order::mixed, stop_at::delete_done, how::abandon},
                      stop_case{order::random, stop_at::level_grown, how::sigkill},
                      stop_case{order::mixed, stop_at::delete_done, how::sigkill}),
    case_name);

}  // namespace
}  // namespace qv::db::testing
