// db_bench: the same seeded workloads on the record database, SQLite and Berkeley DB.
//
// Every engine keeps the same data with the same keys (stores by id and by serial, file lists
// by id, last-poll records by their key), runs in a child process of its own with no fsync
// anywhere, and gets a cache that holds all its data (--cache-mb, 256 by default); ours reads
// and overwrites its files through a shared memory map, so SQLite reads through one too.
//
// The record database hands everything an operation changes to the operating system before
// the operation returns. Table 1 compares it with the peers set up so that they too lose no
// operation that returned when the program dies (see peer.h): SQLite with each statement its
// own transaction, Berkeley DB with a transaction per change whose commit writes the log.
// Table 2 shows the peers as they run fastest, holding their changes until the end of each
// workload. Every engine's results are checked (finds, scans, deletes, updates, and what each
// table holds at the end); a wrong one fails the run, and the exit code says so. Each workload's time includes what makes its
// changes reach the operating system (CLOSE, COMMIT, a checkpoint or a write of the pool).
// An engine's peak memory is the maximum resident set of its process less what the
// workloads' inputs took before the engine was first opened.
//
//   db_bench            the full run (1k, 10k and 100k stores)
//   db_bench --quick    a run of a few seconds (1k and 10k)
//   --repeat=N          best of N passes, the engines taking turns (3); --cache-mb=N;
//   --only=NAME         one engine: ours, sqlite, bdb, sqlite-cached, bdb-cached
//   --sqlite-journal=M  SQLite's journal mode in table 1 (WAL; DELETE, TRUNCATE, PERSIST)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/database/peer.h"
#include "bench/database/workloads.h"
#include "common/command_line.h"
#include "common/temp_folder.h"
#include "records/db_tables.h"

namespace qv::bench {

[[noreturn]] void give_up(const char* engine, const char* what, const char* detail) {
  if (detail) std::fprintf(stderr, "db_bench: %s: %s: %s\n", engine, what, detail);
  else std::fprintf(stderr, "db_bench: %s: %s\n", engine, what);
  std::exit(2);
}

namespace {

// Which table an engine's figures go to.
enum class table_of { both, same_durability, cached };

struct engine {
  std::string name;
  table_of table;
  std::function<std::unique_ptr<peer>()> make;
};

struct engine_run {
  std::string name;
  std::vector<result> results;
  long peak_kib = 0;
  bool ok = true;  // every pass ran to its end with the results the workloads asked for
};

long resident_kib() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Runs one engine in a child process; its results come back through a pipe.
engine_run run_child(const engine& e, const plan& pl, const fs::path& root) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(2);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    inputs in = make_inputs(pl);
    const long base = resident_kib();
    auto p = e.make();
    auto res = run_all(*p, in, pl, root / e.name);
    struct rusage self {};
    ::getrusage(RUSAGE_SELF, &self);
    std::string text = std::to_string(self.ru_maxrss - base) + "\n";
    for (auto& r : res) text += r.workload + "\t" + std::to_string(r.ops_per_s) + "\t" + std::to_string(r.ops_per_cpu_s) + "\n";
    if (::write(fds[1], text.data(), text.size()) < 0) std::_Exit(3);
    ::close(fds[1]);
    std::_Exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  engine_run er{e.name, {}, 0, false};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return er;
  er.ok = true;
  std::size_t first = text.find('\n');
  if (first == std::string::npos) return er;
  er.peak_kib = std::stol(text.substr(0, first));
  for (std::size_t at = first + 1; at < text.size();) {
    std::size_t tab = text.find('\t', at), tab2 = text.find('\t', tab + 1), nl = text.find('\n', at);
    er.results.push_back({text.substr(at, tab - at), std::stod(text.substr(tab + 1, tab2 - tab - 1)),
                          std::stod(text.substr(tab2 + 1, nl - tab2 - 1))});
    at = nl + 1;
  }
  return er;
}

// Prints one table: ours and the given peers, with ours over the best peer by the wall clock
// and by CPU time. True when ours is at least the best peer on every workload by both.
bool print_table(const std::vector<engine_run>& runs, const std::vector<std::size_t>& cols, std::size_t ours) {
  std::vector<std::size_t> peers;
  for (auto c : cols)
    if (c != ours) peers.push_back(c);
  std::printf("%-30s", "workload");
  for (auto c : cols) std::printf(" %13s", runs[c].name.c_str());
  if (!peers.empty()) std::printf(" %9s %5s", "ours/best", "cpu");
  std::printf("\n");
  bool met = !peers.empty();
  const auto& mine = runs[ours].results;
  for (std::size_t w = 0; w < mine.size(); ++w) {
    std::printf("%-30s", mine[w].workload.c_str());
    for (auto c : cols) std::printf(" %13.0f", w < runs[c].results.size() ? runs[c].results[w].ops_per_s : 0.0);
    double best = 0, best_cpu = 0;
    for (auto c : peers)
      if (w < runs[c].results.size()) {
        best = std::max(best, runs[c].results[w].ops_per_s);
        best_cpu = std::max(best_cpu, runs[c].results[w].ops_per_cpu_s);
      }
    if (best > 0) {
      const double ratio = mine[w].ops_per_s / best, cpu_ratio = mine[w].ops_per_cpu_s / best_cpu;
      met = met && ratio >= 1.0 && cpu_ratio >= 1.0;
      std::printf(" %9.2f %5.2f%s", ratio, cpu_ratio, ratio < 1.0 || cpu_ratio < 1.0 ? "  <1" : "");
    }
    std::printf("\n");
  }
  std::printf("%-30s", "peak memory (MiB, engine)");
  for (auto c : cols) std::printf(" %13.1f", static_cast<double>(runs[c].peak_kib) / 1024.0);
  std::printf("\n");
  return met;
}

}  // namespace

}  // namespace qv::bench

namespace {

constexpr char usage[] =
    "usage: db_bench [--quick] [--repeat=N] [--cache-mb=N] [--sqlite-journal=MODE]\n"
    "                [--only=ours|sqlite|bdb|sqlite-cached|bdb-cached]\n"
    "  The record database against SQLite and Berkeley DB on the same seeded workloads.\n"
    "  --quick              a run of a few seconds (1k and 10k stores) instead of the full one\n"
    "  --repeat=N           best of N passes, the engines taking turns (default 3)\n"
    "  --cache-mb=N         each engine's cache in MiB (default 256)\n"
    "  --sqlite-journal=M   SQLite's journal mode in table 1 (WAL; DELETE, TRUNCATE, PERSIST)\n"
    "  --only=NAME          one engine only\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace qv::bench;
  bool quick = false;
  int repeat = 3;
  std::string only;
  peer_options same, cached;
  cached.mode = durability::cached;
  qv::CommandLine cl(argc, argv, "db_bench", usage);
  while (cl.next()) {
    if (cl.is("--quick")) {
      quick = true;
    } else if (auto v = cl.joined("--only")) {
      only = *v;
      if (only != "ours" && only != "sqlite" && only != "bdb" && only != "sqlite-cached" && only != "bdb-cached")
        cl.fail("--only takes ours, sqlite, bdb, sqlite-cached or bdb-cached, not \"" + only + "\"");
    } else if (auto r = cl.joined("--repeat")) {
      repeat = static_cast<int>(cl.to_number(*r, 1, 1000, "--repeat"));
    } else if (auto mb = cl.joined("--cache-mb")) {
      same.cache_mb = cached.cache_mb = static_cast<int>(cl.to_number(*mb, 1, 65536, "--cache-mb"));
    } else if (auto j = cl.joined("--sqlite-journal")) {
      same.sqlite_journal = *j;
    } else {
      cl.unknown();
    }
  }
  const plan pl = quick ? quick_plan() : full_plan();
  qv::records::db_install();
  qv::db::allocate_layer_buffers();
  qv::db::set_cache_pages(static_cast<std::size_t>(same.cache_mb) * 256);
  const auto tmp = qv::temp_folder("db_bench");
  if (!tmp) return 1;
  const fs::path root = *tmp / ("qv_db_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);

  std::vector<engine> engines;
  auto offer = [&](const char* name, table_of t, std::function<std::unique_ptr<peer>()> make) {
    if (!only.empty() && only != name) return;
    if (!make()) return;  // built without it
    engines.push_back({name, t, std::move(make)});
  };
  offer("ours", table_of::both, [] { return make_ours(); });
  offer("sqlite", table_of::same_durability, [&] { return make_sqlite(same); });
  offer("bdb", table_of::same_durability, [&] { return make_bdb(same); });
  offer("sqlite-cached", table_of::cached, [&] { return make_sqlite(cached); });
  offer("bdb-cached", table_of::cached, [&] { return make_bdb(cached); });
  if (engines.empty()) return 2;

  // The engines take turns pass by pass, and each keeps its best pass per workload, so that a
  // spell of other work on the machine does not fall on one engine alone.
  std::vector<engine_run> runs;
  for (int pass = 0; pass < repeat; ++pass) {
    for (std::size_t e = 0; e < engines.size(); ++e) {
      engine_run r = run_child(engines[e], pl, root);
      if (pass == 0) {
        runs.push_back(std::move(r));
        continue;
      }
      engine_run& best = runs[e];
      best.ok = best.ok && r.ok;
      best.peak_kib = std::max(best.peak_kib, r.peak_kib);
      for (std::size_t w = 0; w < best.results.size() && w < r.results.size(); ++w) {
        best.results[w].ops_per_s = std::max(best.results[w].ops_per_s, r.results[w].ops_per_s);
        best.results[w].ops_per_cpu_s = std::max(best.results[w].ops_per_cpu_s, r.results[w].ops_per_cpu_s);
      }
    }
  }
  fs::remove_all(root);

  std::printf("db_bench%s: operations per second (best of %d passes), cache %d MiB per engine, no fsync anywhere\n",
              quick ? " --quick" : "", repeat, same.cache_mb);
  std::size_t ours = runs.size();
  std::vector<std::size_t> table1, table2;
  for (std::size_t e = 0; e < engines.size(); ++e) {
    if (engines[e].table == table_of::both) ours = e;
    if (engines[e].table != table_of::cached) table1.push_back(e);
    if (engines[e].table != table_of::same_durability) table2.push_back(e);
  }
  std::vector<std::string> failed;
  for (auto& r : runs)
    if (!r.ok) failed.push_back(r.name);
  auto verdict = [&] {
    if (failed.empty()) {
      std::printf("results: every engine's finds, scans, deletes, updates and final tables were as expected\n");
      return 0;
    }
    std::string names;
    for (auto& n : failed) names += (names.empty() ? "" : ", ") + n;
    std::printf("results: FAILED: %s (see above); its figures are left out\n", names.c_str());
    return 1;
  };
  if (ours == runs.size() || !runs[ours].ok) {
    for (auto& r : runs) {
      if (!r.ok) continue;
      std::printf("\n%s\n", r.name.c_str());
      for (auto& w : r.results) std::printf("%-30s %13.0f %13.0f cpu\n", w.workload.c_str(), w.ops_per_s, w.ops_per_cpu_s);
    }
    return verdict();
  }
  for (auto& r : runs)
    if (!r.ok) r.results.clear();
  std::printf("\n1. Same durability: what each engine hands to the operating system before an operation returns\n"
              "   (none syncs), so that a program that dies loses no operation that returned:\n"
              "   ours: the record, every changed node of every key, memo blocks and header words;\n"
              "   sqlite: the changed pages of the statement's own transaction, appended to its journal\n"
              "     (journal_mode=%s);\n"
              "   bdb: the log records of the change's own transaction (DB_TXN_WRITE_NOSYNC); its changed\n"
              "     pages stay in its cache until a checkpoint, and recovery rebuilds them from the log\n\n",
              same.sqlite_journal.c_str());
  const bool met = print_table(runs, table1, ours);
  if (table2.size() > 1) {
    std::printf("\n2. Peers holding their changes in memory until the end of each workload (sqlite-cached: one\n"
                "   transaction per workload, journal in memory; bdb-cached: no transactions, no log); ours as above\n\n");
    print_table(runs, table2, ours);
  }
  std::printf("\nops/s by the wall clock; cpu: the same ratio by the process's user+system time, which a busy\n"
              "machine disturbs less; <1 marks a ratio below 1.\n");
  if (table1.size() > 1)
    std::printf("table 1 target (ours >= the best peer on every workload, by both ratios): %s\n", met ? "met" : "not met");
  const auto sqlite = std::find_if(runs.begin(), runs.end(), [](const engine_run& r) { return r.name == "sqlite"; });
  if (sqlite != runs.end() && !sqlite->results.empty()) {
    const std::string scan = "scan in key order";
    double mine = 0, theirs = 0;
    for (auto& w : runs[ours].results)
      if (w.workload == scan) mine = w.ops_per_s;
    for (auto& w : sqlite->results)
      if (w.workload == scan) theirs = w.ops_per_s;
    if (theirs > 0)
      std::printf("scan target (ours >= 2.0 x sqlite in key order): %.2f, %s\n", mine / theirs,
                  mine >= 2.0 * theirs ? "met" : "not met");
  }
  return verdict();
}
