// db_crash: what the record database keeps when the program dies, and when the disk fills.
//
// Kill trials: a child process adds stores to a new table (or adds and deletes them), telling
// the parent after every operation that reported success; the parent kills it with SIGKILL at
// a random moment, then opens the table and checks it: the integrity walk, and every reported
// operation through every key (each added store found by id and by serial with its bytes, no
// deleted store found). The one operation under way when the kill came may have been half
// done: what the integrity walk finds is judged once that one record's entries are taken out
// of the keys. Left then, entries a node holds twice (a kill in the middle of a node's change:
// nothing lost, a key rebuild clears them) are counted as doubled; anything else as damaged.
//
// Disk-full trials: stores are added until the disk is full (a simulated disk of a random
// size, or a real folder filled with a ballast file of a random size, --dir). Then: the
// integrity walk and the reported stores; room is made, the failed ADD is tried again and a
// few more stores are added; the table is closed and opened again and checked once more.
// Every second trial closes and reopens the table before the room is made.
//
// Every check of a table runs in a process of its own, so that a table damaged badly enough
// to stop the engine ends only that check (counted as a fatal stop). The exit code is 0 when
// nothing reported was lost and no table was damaged (doubled entries aside), else 1.
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/database/bench_records.h"
#include "common/command_line.h"
#include "common/temp_folder.h"
#include "database/engine.h"
#include "records/db_tables.h"
#include "tests/database/disk_full_env.h"

namespace qv::bench {
namespace {

const char* const kUsage =
    "usage: db_crash [--trials=N] [--ops=N] [--seed=N] [--quick] [--only=add|mix|full]\n"
    "                [--dir=FOLDER]\n"
    "  --trials=N   trials of each kind (20); --ops=N operations per kill trial (100000)\n"
    "  --quick      5 trials of 20000 operations\n"
    "  --only=K     one kind: add (kill during ADDs), mix (kill during adds and deletes),\n"
    "               full (disk full)\n"
    "  --dir=F      fill the real folder F (a small file system of its own) in the disk-full\n"
    "               trials, in place of a simulated disk\n";

struct options {
  int trials = 20;
  std::uint32_t ops = 100000;
  unsigned seed = 1;
  std::string only;
  fs::path dir;
};

// ---- One table of stores, opened through the layer as the program opens it. ----

int open_stores(const fs::path& dir, int flags) {
  auto& f = records::db_files[records::QVSTORES];
  db::init_file("", nullptr, nullptr, 1);
  return db::open_file((dir / f.base_name).c_str(), f.record_length, f.keys, f.fields, flags, 1);
}

// The stored record under key 1 (id) or key 2 (serial) equals rec.
bool found_by(int slot, int key, const bytes& rec) {
  bytes buf(kStoreLength, 0);
  if (key == 1) std::memcpy(buf.data(), rec.data(), kStoreIdLength);
  else std::memcpy(buf.data() + kStoreSerialAt, rec.data() + kStoreSerialAt, kStoreSerialLength);
  if (db::select_key(slot, key, 1, 0)) return false;
  return db::find_rec(slot, buf) == 0 && buf == rec;
}

bool found_by_every_key(int slot, const bytes& rec) { return found_by(slot, 1, rec) && found_by(slot, 2, rec); }

bool id_found(int slot, const bytes& rec) {
  bytes buf(kStoreLength, 0);
  std::memcpy(buf.data(), rec.data(), kStoreIdLength);
  return db::select_key(slot, 1, 1, 0) == 0 && db::find_rec(slot, buf) == 0;
}

// Takes one record's entries out of every key that holds them (the record as it lies in the
// data file, found by its bytes): what a key rebuild does for the record a stop left half done.
void take_out_of_keys(int slot, const fs::path& data_file, const bytes& rec) {
  std::ifstream in(data_file, std::ios::binary);
  std::vector<char> all((std::istreambuf_iterator<char>(in)), {});
  for (std::size_t at = 0; at + kStoreLength <= all.size(); at += kStoreLength) {
    if (std::memcmp(all.data() + at, rec.data(), kStoreLength) != 0) continue;
    auto& fe = db::detail::F(slot);
    for (int k = 0; k < db::open_file_slots[static_cast<std::size_t>(slot)].key_count; ++k) {
      fe.cur_key = static_cast<std::int16_t>(k);
      fe.cur_off = static_cast<std::int32_t>(at);
      if (db::detail::key_lookup(slot, rec.data()) == 0) db::detail::del_key(slot);
      // An inner element that still carries the record's key (the stop came between a leaf's
      // change and its parent's) gets the greatest key below it, as the DELETE would have.
      auto& kd = db::detail::K(slot);
      std::int32_t found = -1;
      db::detail::find_entry(slot, kd.cur_key.data(), false, found);
      const std::size_t klen = static_cast<std::size_t>(kd.key_length);
      for (int l = kd.depth - 2; l >= 0; --l) {
        auto& nb = kd.nodes[static_cast<std::size_t>(l)];
        auto& child = kd.nodes[static_cast<std::size_t>(l) + 1];
        const int e = kd.c_elt[static_cast<std::size_t>(l)];
        if (e < 0 || e >= nb.num_used || child.num_used <= 0 ||
            std::memcmp(db::detail::key_at(kd, nb, e), kd.cur_key.data(), klen) != 0)
          continue;
        std::memcpy(db::detail::key_at(kd, nb, e), db::detail::key_at(kd, child, child.num_used - 1), klen);
        db::detail::writeidx(slot, l);
      }
    }
    fe.cur_key = 0;
    fe.cur_off = -1;
  }
}

// ---- Running a piece of work in a process of its own. ----

struct check_result {
  std::int64_t reported = 0;     // operations the program was told had succeeded
  std::int64_t lost = 0;         // reported stores not found by every key with their bytes
  std::int64_t resurrected = 0;  // reported deletes whose store is still found
  int integrity = 0;             // integrity walks that found a problem
  int doubled = 0;               // of them, with entries held twice beyond the record in flight
  int beyond = 0;                // of them, with other problems beyond the record in flight
  int add_after_room = 0;        // ADDs that failed once there was room again
  int fatal = 0;                 // checks ended by the engine's fatal stop
  char problem[200] = {};        // the first problem seen
};

void note_problem(check_result& r, const std::string& text) {
  if (!r.problem[0]) std::snprintf(r.problem, sizeof r.problem, "%s", text.c_str());
}

// Runs fn in a child process and returns what it filled in; a child that did not end normally
// counts as a fatal stop.
check_result in_child(const std::function<void(check_result&)>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(2);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    check_result r;
    fn(r);
    if (::write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) std::_Exit(3);
    std::_Exit(0);
  }
  ::close(fds[1]);
  check_result r;
  const ssize_t n = ::read(fds[0], &r, sizeof r);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (n != static_cast<ssize_t>(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    r = check_result{};
    r.fatal = 1;
    note_problem(r, "the check stopped (engine fatal stop or crash)");
  }
  return r;
}

// ---- Kill trials. ----

struct op {
  bool add;
  std::uint32_t store;
};

// Adds of every store of a shuffled pool; with mix, about one operation in three deletes a
// store added earlier and still there.
std::vector<op> make_ops(std::uint32_t n, bool mix, std::mt19937& rng) {
  std::vector<std::uint32_t> pool(n);
  for (std::uint32_t i = 0; i < n; ++i) pool[i] = i;
  std::shuffle(pool.begin(), pool.end(), rng);
  std::vector<op> ops;
  std::vector<std::uint32_t> live;
  std::size_t next = 0;
  while (ops.size() < n) {
    if (mix && !live.empty() && rng() % 3 == 0) {
      const std::size_t k = rng() % live.size();
      ops.push_back({false, live[k]});
      live[k] = live.back();
      live.pop_back();
    } else {
      ops.push_back({true, pool[next]});
      live.push_back(pool[next++]);
    }
  }
  return ops;
}

// The child's side: the operations in order, the count of reported ones in `done`.
[[noreturn]] void run_ops(const fs::path& dir, const std::vector<op>& ops, std::atomic<std::int64_t>* done) {
  const int slot = open_stores(dir, 34);
  if (slot < 0) std::_Exit(4);
  bytes buf(kStoreLength);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const bytes rec = store_bytes(ops[i].store);
    db::io_status st = 0;
    if (ops[i].add) {
      buf = rec;
      st = db::add_rec(slot, buf);
    } else {
      std::fill(buf.begin(), buf.end(), 0);
      std::memcpy(buf.data(), rec.data(), kStoreIdLength);
      st = db::select_key(slot, 1, 1, 0);
      if (!st) st = db::find_rec(slot, buf);
      if (!st) st = db::delete_rec(slot, buf);
    }
    if (st) std::_Exit(5);
    done->store(static_cast<std::int64_t>(i) + 1, std::memory_order_release);
  }
  db::close_file(slot);
  std::_Exit(0);
}

void busy_wait_us(int us) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < until) {
  }
}

check_result kill_trial(const fs::path& dir, const std::vector<op>& ops, std::mt19937& rng) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  void* shared = ::mmap(nullptr, sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) std::exit(2);
  auto* done = new (shared) std::atomic<std::int64_t>(0);
  // A moment well before the end, so that the child is still at work when the kill comes.
  const std::int64_t target = 1 + static_cast<std::int64_t>(rng() % (ops.size() - ops.size() / 10));
  const int extra_us = static_cast<int>(rng() % 50);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) run_ops(dir, ops, done);
  int status = 0;
  bool ended = false;
  while (done->load(std::memory_order_acquire) < target) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    timespec ts{0, 20000};
    ::nanosleep(&ts, nullptr);
  }
  if (!ended) {
    busy_wait_us(extra_us);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  const std::int64_t reported = done->load(std::memory_order_acquire);
  ::munmap(shared, sizeof(std::atomic<std::int64_t>));
  if (ended || !WIFSIGNALED(status)) {
    check_result r;
    r.fatal = 1;
    note_problem(r, "the child ended before it was killed (status " + std::to_string(status) + ")");
    return r;
  }
  return in_child([&](check_result& r) {
    r.reported = reported;
    std::map<std::uint32_t, bool> live;  // store -> still there
    for (std::int64_t i = 0; i < reported; ++i) live[ops[static_cast<std::size_t>(i)].store] = ops[static_cast<std::size_t>(i)].add;
    const int slot = open_stores(dir, 33);
    if (slot < 0) {
      r.integrity = r.beyond = 1;
      r.lost = static_cast<std::int64_t>(std::count_if(live.begin(), live.end(), [](auto& e) { return e.second; }));
      note_problem(r, std::string("OPEN failed: ") + db::status_name(slot));
      return;
    }
    auto problems = db::check_integrity(slot);
    const bool in_flight = static_cast<std::size_t>(reported) < ops.size();
    const std::uint32_t flying = in_flight ? ops[static_cast<std::size_t>(reported)].store : UINT32_MAX;
    for (auto& [store, there] : live) {
      if (store == flying) continue;
      const bytes rec = store_bytes(store);
      if (there && !found_by_every_key(slot, rec)) ++r.lost;
      if (!there && id_found(slot, rec)) ++r.resurrected;
    }
    if (!problems.empty()) {
      r.integrity = 1;
      if (in_flight) {
        take_out_of_keys(slot, dir / "QVSTORES.DAT", store_bytes(flying));
        problems = db::check_integrity(slot);
      }
      // Entries a node holds twice: a stop in the middle of a node's change leaves them, and
      // nothing is lost by it.
      auto doubled = [](const std::string& p) {
        return p.find(" equals element ") != std::string::npos || p.find(" is entered twice") != std::string::npos ||
               p.find(" is reached twice") != std::string::npos;
      };
      const auto other = std::find_if_not(problems.begin(), problems.end(), doubled);
      if (!problems.empty()) {
        (other == problems.end() ? r.doubled : r.beyond) = 1;
        note_problem(r, other == problems.end() ? problems.front() : *other);
      }
    }
    db::abandon_all();
  });
}

// ---- Disk-full trials. ----

// Where the disk-full trials write: a simulated disk, or a real folder of a small file system.
class disk {
 public:
  virtual ~disk() = default;
  virtual fs::path folder() = 0;
  virtual void fill(std::mt19937& rng) = 0;  // leaves a random amount of room
  virtual void make_room() = 0;
};

class simulated_disk : public disk {
 public:
  explicit simulated_disk(fs::path f) : folder_(std::move(f)) { db::set_env(&env_); }
  ~simulated_disk() override { db::set_env(nullptr); }
  fs::path folder() override { return folder_; }
  void fill(std::mt19937& rng) override { env_.room = static_cast<std::int64_t>(rng() % 400000); }
  void make_room() override { env_.room = -1; }

 private:
  fs::path folder_;
  db::testing::DiskFullEnv env_;
};

class real_disk : public disk {
 public:
  explicit real_disk(fs::path f) : folder_(std::move(f)) {}
  fs::path folder() override { return folder_ / "table"; }
  void fill(std::mt19937& rng) override {
    struct statvfs sv {};
    if (::statvfs(folder_.c_str(), &sv) != 0) return;
    const std::int64_t avail = static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
    const std::int64_t keep = static_cast<std::int64_t>(rng() % 400000);
    std::ofstream out(folder_ / "ballast", std::ios::binary | std::ios::trunc);
    std::vector<char> zeros(65536, 0);
    for (std::int64_t left = avail - keep; left > 0 && out; left -= static_cast<std::int64_t>(zeros.size()))
      out.write(zeros.data(), static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(zeros.size()))));
  }
  void make_room() override { fs::remove(folder_ / "ballast"); }

 private:
  fs::path folder_;
};

// Counts the reported stores not found by every key with their bytes.
std::int64_t count_lost(int slot, std::uint32_t stores) {
  std::int64_t lost = 0;
  for (std::uint32_t i = 0; i < stores; ++i) lost += !found_by_every_key(slot, store_bytes(i));
  return lost;
}

void check_table(int slot, check_result& r, const char* when) {
  const auto problems = db::check_integrity(slot);
  if (!problems.empty()) {
    r.integrity = r.beyond = 1;
    note_problem(r, std::string(when) + ": " + problems.front());
  }
}

// Closes the table and opens it again; false, with every store counted lost and the table
// damaged, when it does not open.
bool reopen(int& slot, const fs::path& dir, check_result& r, const char* when, std::int64_t stores) {
  db::close_file(slot);
  slot = open_stores(dir, 33);
  if (slot >= 0) return true;
  note_problem(r, std::string(when) + ": OPEN failed: " + db::status_name(slot));
  r.integrity = r.beyond = 1;
  r.lost = stores;
  return false;
}

check_result full_trial(disk& d, int trial, std::mt19937& rng) {
  const fs::path dir = d.folder();
  fs::remove_all(dir);
  fs::create_directories(dir);
  const unsigned fill_seed = static_cast<unsigned>(rng());
  return in_child([&](check_result& r) {
    std::mt19937 local(fill_seed);
    int slot = open_stores(dir, 34);
    if (slot < 0) {
      note_problem(r, std::string("OPEN failed: ") + db::status_name(slot));
      r.fatal = 1;
      return;
    }
    d.fill(local);
    std::uint32_t added = 0;
    db::io_status failed = 0;
    for (; added < 200000; ++added) {
      bytes rec = store_bytes(added);
      if ((failed = db::add_rec(slot, rec))) break;
    }
    r.reported = added;
    if (!failed) {
      note_problem(r, "the disk never filled");
      d.make_room();
      db::close_file(slot);
      return;
    }
    check_table(slot, r, "after the failed ADD");
    std::int64_t lost = count_lost(slot, added);
    if (trial % 2) {
      // Closed and opened again while the disk is still full.
      if (!reopen(slot, dir, r, "reopened on the full disk", added)) {
        d.make_room();
        return;
      }
      check_table(slot, r, "reopened on the full disk");
      lost = std::max(lost, count_lost(slot, added));
    }
    d.make_room();
    for (std::uint32_t i = added; i < added + 100; ++i) {
      bytes rec = store_bytes(i);
      if (db::io_status st = db::add_rec(slot, rec)) {
        ++r.add_after_room;
        note_problem(r, std::string("ADD with room again: ") + db::status_name(st));
        break;
      }
    }
    if (!reopen(slot, dir, r, "reopened with room", added)) return;
    check_table(slot, r, "reopened with room");
    r.lost = std::max(lost, count_lost(slot, added));
    db::close_file(slot);
  });
}

// ---- Figures. ----

struct totals {
  int trials = 0;
  check_result sum;
  std::vector<std::string> problems;
};

void add_up(totals& t, const check_result& r) {
  ++t.trials;
  t.sum.reported += r.reported;
  t.sum.lost += r.lost;
  t.sum.resurrected += r.resurrected;
  t.sum.integrity += r.integrity;
  t.sum.doubled += r.doubled;
  t.sum.beyond += r.beyond;
  t.sum.add_after_room += r.add_after_room;
  t.sum.fatal += r.fatal;
  // What went wrong beyond doubled entries comes first among the examples.
  if (r.problem[0]) t.problems.insert(r.doubled ? t.problems.end() : t.problems.begin(), r.problem);
}

bool sound(const totals& t) {
  return t.sum.lost == 0 && t.sum.resurrected == 0 && t.sum.beyond == 0 && t.sum.add_after_room == 0 &&
         t.sum.fatal == 0;
}

void print(const char* kind, const totals& t, bool disk_full) {
  std::printf("%-34s %6d %10lld %8lld %8lld %9d %8d %8d %6d", kind, t.trials, static_cast<long long>(t.sum.reported),
              static_cast<long long>(t.sum.lost), static_cast<long long>(t.sum.resurrected), t.sum.integrity,
              t.sum.doubled, t.sum.beyond, t.sum.fatal);
  if (disk_full) std::printf(" %6d", t.sum.add_after_room);
  std::printf("\n");
  for (std::size_t i = 0; i < t.problems.size() && i < 3; ++i) std::printf("    e.g. %s\n", t.problems[i].c_str());
}

}  // namespace
}  // namespace qv::bench

int main(int argc, char** argv) {
  using namespace qv::bench;
  options o;
  qv::CommandLine cl(argc, argv, "db_crash", kUsage);
  while (cl.next()) {
    if (cl.is("--quick")) {
      o.trials = 5;
      o.ops = 20000;
    } else if (auto t = cl.joined("--trials")) {
      o.trials = static_cast<int>(cl.to_number(*t, 1, 100000, "--trials"));
    } else if (auto n = cl.joined("--ops")) {
      o.ops = static_cast<std::uint32_t>(cl.to_number(*n, 2, 100000, "--ops"));
    } else if (auto v = cl.joined("--seed")) {
      o.seed = static_cast<unsigned>(cl.to_number(*v, 0, UINT32_MAX, "--seed"));
    } else if (auto k = cl.joined("--only")) {
      if (*k != "add" && *k != "mix" && *k != "full") cl.fail("--only takes add, mix or full, not \"" + *k + "\"");
      o.only = *k;
    } else if (auto d = cl.joined("--dir")) {
      o.dir = *d;
      if (!fs::is_directory(o.dir)) cl.fail(*d + ": not a folder");
    } else {
      cl.unknown();
    }
  }
  qv::records::db_install();
  qv::db::allocate_layer_buffers();
  const auto tmp = qv::temp_folder("db_crash");
  if (!tmp) return 1;
  const fs::path root = *tmp / ("qv_db_crash_" + std::to_string(::getpid()));
  fs::remove_all(root);
  std::mt19937 rng(o.seed);
  std::printf("db_crash: %d trials of each kind, %u operations per kill trial, seed %u\n\n", o.trials, o.ops, o.seed);
  std::printf("%-34s %6s %10s %8s %8s %9s %8s %8s %6s %6s\n", "trials", "count", "reported", "lost", "deleted+",
              "integrity", "doubled", "damaged", "fatal", "no-add");
  bool ok = true;
  for (const char* kind : {"add", "mix"}) {
    if (!o.only.empty() && o.only != kind) continue;
    totals t;
    for (int i = 0; i < o.trials; ++i) {
      std::mt19937 plan_rng(o.seed * 1000003u + static_cast<unsigned>(i) * 7919u + (kind[0] == 'm'));
      const auto ops = make_ops(o.ops, kind[0] == 'm', plan_rng);
      add_up(t, kill_trial(root / "kill", ops, rng));
    }
    print(kind[0] == 'a' ? "kill -9 during random ADDs" : "kill -9 during adds and deletes", t, false);
    ok = ok && sound(t);
  }
  if (o.only.empty() || o.only == "full") {
    std::unique_ptr<disk> d;
    if (o.dir.empty()) d = std::make_unique<simulated_disk>(root / "full");
    else d = std::make_unique<real_disk>(o.dir);
    totals t;
    for (int i = 0; i < o.trials; ++i) add_up(t, full_trial(*d, i, rng));
    d.reset();
    print(o.dir.empty() ? "disk full (simulated), ADDs" : "disk full (real folder), ADDs", t, true);
    ok = ok && sound(t);
  }
  fs::remove_all(root);
  std::printf("\nreported: operations that returned success before the stop; lost: reported stores not found\n"
              "by id and by serial with their bytes; deleted+: reported deletes still found; integrity: tables\n"
              "the integrity walk found a problem in (the record in flight half indexed, most of them); of\n"
              "those, once that record is taken out of the keys: doubled, with entries held twice and nothing\n"
              "else (a stop in the middle of a node's change; nothing is lost, a key rebuild clears them),\n"
              "damaged, with any other problem; fatal: checks the engine stopped; no-add: disk-full trials in\n"
              "which ADD failed once there was room again.\n");
  std::printf("result: %s\n", ok ? "nothing reported was lost, no table damaged"
                                 : "FAILED: reported operations lost or tables damaged");
  return ok ? 0 : 1;
}
