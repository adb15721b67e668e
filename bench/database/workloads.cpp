/*
 * Builds the bench's inputs from a plan, drives one peer through the timed workloads and checks
 * what its tables hold afterwards. make_inputs prepares records and key orders ahead of time, so
 * that run_all mostly replays them while the clock runs. expected_contents works out the final
 * tables from the same inputs without asking the peer, and both sides are compared by record count
 * and checksum. The finds, the scan and the deletes run on the folder of the last load, so the
 * order of loads and workloads matters.
 */
#include "bench/database/workloads.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "bench/database/bench_records.h"
#include "common/bytes.h"

namespace qv::bench {

namespace {

// User plus system time of the whole process so far; timed takes the difference of two readings.
double cpu_seconds() {
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

}  // namespace

plan quick_plan() { return {{1000, 10000}, 20000, 300, 2000, 500, 10000}; }
plan full_plan() { return {{1000, 10000, 100000}, 200000, 2000, 20000, 3000, 100000}; }

// One generator with a fixed seed serves all the draws below in turn, so adding or moving a draw
// changes the inputs that come after it.
inputs make_inputs(const plan& pl) {
  inputs in;
  std::mt19937 rng(20261221);
  for (std::uint32_t n : pl.sizes) {
    for (bool random : {false, true}) {
      std::vector<std::uint32_t> order(n);
      for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
      // Sorted by the id text, since the order of the numbers need not be the order of the keys.
      std::sort(order.begin(), order.end(), [](std::uint32_t a, std::uint32_t b) { return store_id(a) < store_id(b); });
      if (random) std::shuffle(order.begin(), order.end(), rng);
      if (random && n == pl.sizes.back()) {
        // Where each store lies in the last load, which the finds run on.
        in.at_in_last.assign(n, 0);
        // Inverts the order: if the load is stores 2, 0, 1, then at_in_last becomes 1, 2, 0, so
        // store 2 is found at position 0.
        for (std::uint32_t at = 0; at < n; ++at) in.at_in_last[order[at]] = at;
      }
      inputs::load l;
      l.name = "load " + std::to_string(n >= 1000 ? n / 1000 : n) + (n >= 1000 ? "k" : "") + (random ? " random" : " ascending");
      l.recs.reserve(n);
      for (auto i : order) l.recs.push_back(store_bytes(i));
      in.loads.push_back(std::move(l));
    }
    in.n_last = n;
  }
  for (std::uint32_t k = 0; k < pl.finds; ++k) {
    std::uint32_t i = rng() % in.n_last;
    // Finds 9, 19, 29 and so on are misses. They ask for a number past the loaded ones: with 10000
    // stores and a draw of 42, store 10042.
    const bool miss = k % 10 == 9;
    in.find_ids.push_back(miss ? store_id(in.n_last + i) : store_id(i));
    in.find_at.push_back(miss ? kMiss : in.at_in_last[i]);
  }
  for (std::uint32_t i = 0; i < in.n_last; i += 2) in.half.push_back(i);
  std::shuffle(in.half.begin(), in.half.end(), rng);
  for (auto i : in.half) in.back.push_back(store_bytes(i, 1));
  for (std::uint32_t i = 0; i < pl.lists; ++i) in.lists.push_back(list_bytes(i, 0));
  // Versions start at 1, which leaves 0 free to mean "never updated" in expected_contents.
  for (std::uint32_t k = 0; k < pl.list_updates; ++k) in.ups.emplace_back(rng() % pl.lists, static_cast<int>(k + 1));
  for (std::uint32_t k = 0; k < pl.upserts; ++k) in.upserts.push_back(lp_bytes(rng() % pl.lp_keys, k));
  return in;
}

void add_to_sum(table_sum& sum, const std::uint8_t* rec, std::size_t n) {
  // The starting value is set with the first record, so an empty table keeps count 0 and checksum
  // 0 on both sides of the comparison.
  if (sum.count++ == 0) sum.checksum = 14695981039346656037ull;
  for (std::size_t i = 0; i < n; ++i) sum.checksum = (sum.checksum ^ rec[i]) * 1099511628211ull;
}

std::array<table_sum, 3> expected_contents(const plan& pl, const inputs& in) {
  std::array<table_sum, 3> want;
  std::vector<std::uint32_t> stores(in.n_last);
  for (std::uint32_t i = 0; i < in.n_last; ++i) stores[i] = i;
  std::vector<std::string> ids(in.n_last);
  for (std::uint32_t i = 0; i < in.n_last; ++i) ids[i] = store_id(i);
  std::sort(stores.begin(), stores.end(), [&](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b]; });
  std::vector<bool> added_back(in.n_last, false);
  for (auto i : in.half) added_back[i] = true;
  for (auto i : stores) {
    const bytes r = store_bytes(i, added_back[i] ? 1 : 0);
    add_to_sum(want[stores_table], r.data(), r.size());
  }
  std::vector<int> last_version(pl.lists, 0);
  // Updates are walked in the order they run, so the last one wins: versions 3 and then 12 of the
  // same list leave 12.
  for (auto& [i, version] : in.ups) last_version[i] = version;
  std::vector<std::uint32_t> lists(pl.lists);
  for (std::uint32_t i = 0; i < pl.lists; ++i) lists[i] = i;
  // File lists borrow the store ids, so the plan may not have more lists than the largest load has
  // stores.
  std::sort(lists.begin(), lists.end(), [&](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b]; });
  for (auto i : lists) {
    // Built anew and not taken from in.lists, whose records run_all has changed by then.
    bytes r = list_bytes(i, 0);
    if (last_version[i]) put_i32(r, 32, last_version[i]);
    add_to_sum(want[lists_table], r.data(), r.size());
  }
  std::map<std::string, const bytes*> polls;
  // A later upsert of the same key replaces the pointer, as it replaces the record in the table,
  // and the map hands the keys back in byte order.
  for (auto& r : in.upserts) polls[std::string(r.begin(), r.begin() + kLastPollKeyLength)] = &r;
  for (auto& [key, r] : polls) add_to_sum(want[last_polls_table], r->data(), r->size());
  return want;
}

// Changes in.lists: the records end up at their last versions. Another run with the same inputs
// starts from those, but applies the same updates and ends with the same contents.
std::vector<result> run_all(peer& p, inputs& in, const plan& pl, const fs::path& root) {
  std::vector<result> out;
  // A result that is not what the workload asked for ends the run: its figures would mean
  // nothing.
  auto wrong = [&](const std::string& what) { give_up(p.name(), what.c_str(), nullptr); };
  auto fresh = [&](const std::string& name) {
    fs::path d = root / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  };
  auto timed = [&](const std::string& name, std::size_t ops, const std::function<void()>& body) {
    const double c0 = cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    body();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The floor of a microsecond avoids a division by zero when the CPU clock has not moved during
    // a short body.
    const double cpu = std::max(cpu_seconds() - c0, 1e-6);
    out.push_back({name, static_cast<double>(ops) / wall, static_cast<double>(ops) / cpu});
  };
  fs::path stores_dir;
  int serial = 0;
  for (auto& l : in.loads) {
    // Small loads are repeated into fresh tables, so that each timing covers enough work.
    const std::size_t times = std::max<std::size_t>(1, 20000 / l.recs.size());
    // The folders are made before the clock starts. A load of 1000 is repeated 20 times and one of
    // 10000 twice; for 100000 the division gives 0, which is raised to 1.
    std::vector<fs::path> dirs;
    for (std::size_t t = 0; t < times; ++t) dirs.push_back(fresh("stores_" + std::to_string(serial++)));
    // Opening and closing are timed too, so a peer that holds its changes back until commit or
    // close still pays for writing them.
    timed(l.name, l.recs.size() * times, [&] {
      for (auto& d : dirs) {
        p.open(d);
        p.begin();
        for (auto& r : l.recs) p.store_add(r);
        p.commit();
        p.close();
      }
    });
    // After the loop this is a copy of the last load, the shuffled one of the last size, which
    // in.at_in_last describes.
    stores_dir = dirs.back();
  }
  // Keyed finds by id on the largest table: 90% hits.
  p.open(stores_dir);
  bytes buf(kListLength);
  std::size_t missed = 0, false_hits = 0, wrong_bytes = 0;
  const auto& last = in.loads.back().recs;
  timed("find by id (90% hits)", in.find_ids.size(), [&] {
    p.begin();
    for (std::size_t k = 0; k < in.find_ids.size(); ++k) {
      const bool hit = p.store_find(in.find_ids[k], buf);
      // The three counts keep apart a find that should have failed, one that should have worked,
      // and one that returned another record's bytes.
      if (in.find_at[k] == kMiss) false_hits += hit;
      else if (!hit) ++missed;
      else wrong_bytes += std::memcmp(buf.data(), last[in.find_at[k]].data(), kStoreLength) != 0;
    }
    p.commit();
  });
  if (missed || false_hits || wrong_bytes)
    wrong("find by id: " + std::to_string(missed) + " stores not found, " + std::to_string(false_hits) +
          " found that are not there, " + std::to_string(wrong_bytes) + " with other bytes");
  std::size_t seen = 0;
  timed("scan in key order", static_cast<std::size_t>(in.n_last) * 3, [&] {
    for (int r = 0; r < 3; ++r) seen += p.store_scan();
  });
  if (seen != static_cast<std::size_t>(in.n_last) * 3)
    wrong("scan: " + std::to_string(seen) + " records of " + std::to_string(in.n_last * 3));
  p.close();
  // Delete every second store, then add them back.
  timed("delete half, add back", in.half.size() * 2, [&] {
    p.open(stores_dir);
    p.begin();
    // All the deletes come before the first add, so the table really shrinks to half before it
    // grows again.
    for (auto i : in.half)
      if (!p.store_delete(store_id(i))) wrong("delete of store " + store_id(i) + ": not found");
    for (auto& r : in.back) p.store_add(r);
    p.commit();
    p.close();
  });
  // Whole-record updates of 9232-byte file lists.
  fs::path d = fresh("lists");
  // Filling the table is left out of the timing; only the updates are measured.
  p.open(d);
  p.begin();
  for (auto& r : in.lists) p.list_add(r);
  p.commit();
  p.close();
  timed("update 9232-byte file lists", in.ups.size(), [&] {
    p.open(d);
    p.begin();
    for (auto& [i, version] : in.ups) {
      // A reference, so the version is written into the prepared record itself and no 9232-byte
      // copy is timed here.
      bytes& rec = in.lists[i];
      put_i32(rec, 32, version);  // a new version of the whole record
      if (!p.list_update(store_id(i), rec)) wrong("update of file list " + store_id(i) + ": not found");
    }
    p.commit();
    p.close();
  });
  // 103-byte last-poll upserts over a set of keys, each written several times.
  fs::path lp = fresh("lastpl");
  timed("upsert 103-byte last polls", in.upserts.size(), [&] {
    p.open(lp);
    p.begin();
    for (auto& r : in.upserts) p.lp_upsert(r);
    p.commit();
    p.close();
  });
  // What each table holds at the end, in key order, against what the workloads put there.
  const auto want = expected_contents(pl, in);
  const char* names[] = {"stores", "file lists", "last polls"};
  // In the order of the table enum, whose values index the folders, the names and the expected
  // sums.
  const fs::path dirs[] = {stores_dir, d, lp};
  for (int t : {stores_table, lists_table, last_polls_table}) {
    // Each table is opened again, so the check reads what was left after the workload closed it.
    p.open(dirs[t]);
    const table_sum got = p.contents(static_cast<table>(t));
    p.close();
    if (!(got == want[static_cast<std::size_t>(t)])) {
      char text[200];
      std::snprintf(text, sizeof text, "final %s table: %llu records, checksum %016llx; expected %llu, %016llx",
                    names[t], static_cast<unsigned long long>(got.count), static_cast<unsigned long long>(got.checksum),
                    static_cast<unsigned long long>(want[static_cast<std::size_t>(t)].count),
                    static_cast<unsigned long long>(want[static_cast<std::size_t>(t)].checksum));
      wrong(text);
    }
  }
  return out;
}

}  // namespace qv::bench
