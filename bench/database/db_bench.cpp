// db_bench: the same seeded workloads on the record database, SQLite and Berkeley DB.
//
// Every engine keeps the same data with the same keys (stores by id and by serial, file lists
// by id, last-poll records by their key), runs in this one process with no fsync anywhere, and
// gets a cache that holds all its data (--cache-mb, 256 by default): ours reads and overwrites
// its files through a shared memory map, so SQLite reads through one too (mmap_size) and both
// peers get page caches of that size. The peers are set up the way their users make them
// fast: SQLite with prepared statements, one transaction per workload, synchronous=OFF, an
// in-memory journal and an exclusive lock; Berkeley DB with a private memory pool and no
// transactions or logging. Each workload's time includes what makes its changes reach the
// operating system: CLOSE for ours, COMMIT for SQLite, sync for Berkeley DB. Each engine runs
// in a child process of its own; its peak memory is the maximum resident set of that process
// less what the workloads' inputs took before the engine was first opened.
//
//   db_bench            the full run (1k, 10k and 100k stores)
//   db_bench --quick    a run of a few seconds (1k and 10k)
//   --repeat=N          best of N passes, the engines taking turns (3); --cache-mb=N;
//   --only=ours|sqlite|bdb
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "records/db_tables.h"

#ifdef QV_HAVE_SQLITE
#include <sqlite3.h>
#endif
#ifdef QV_HAVE_BDB
#include <db.h>
#endif

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;
using qv::records::store_record;

int cache_mb = 256;
int repeat = 3;

// ---- The seeded data, the same for every engine. ----

std::string base36(std::uint32_t v, int width) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, v /= 36) s[static_cast<std::size_t>(i)] = digits[v % 36];
  return s;
}

// The i-th store id (5 characters) and serial (10 characters); ids from index n on are not
// loaded and serve as misses.
std::string store_id(std::uint32_t i) { return base36(i * 577u + 11u, 5); }
std::string store_serial(std::uint32_t i) { return "SN" + base36((i * 7919u + 3u) % 2821109907u, 8); }

bytes store_bytes(std::uint32_t i, int version = 0) {
  store_record s;
  qv::records::set_text(s.id, store_id(i));
  qv::records::set_text(s.name, "Store " + std::to_string(i) + (version ? " v" + std::to_string(version) : ""));
  qv::records::set_text(s.voice, "555-" + std::to_string(1000 + i % 9000));
  qv::records::set_text(s.port, "COM1");
  s.connect = 'N';
  s.baud_rate = 9600;
  s.data_bits = 8;
  s.parity = 'N';
  s.stop_bits = 1;
  qv::records::set_text(s.serial, store_serial(i));
  bytes b(249);
  s.encode(b);
  return b;
}

bytes list_bytes(std::uint32_t i, int version) {
  bytes b(9232, 0);
  qv::put_text(b, 0, 6, store_id(i));
  qv::put_text(b, 6, 26, "List " + std::to_string(i) + "/" + std::to_string(version));
  for (int r = 0; r < 150; ++r) qv::put_text(b, 82 + static_cast<std::size_t>(r) * 61, 26, "F" + std::to_string((i + r + version) % 9973) + ".DAT");
  return b;
}

std::string lp_key(std::uint32_t i) { return "ACT" + base36(i / 40, 2) + store_id(i % 40); }

bytes lp_bytes(std::uint32_t i, std::uint32_t version) {
  bytes b(103, 0);
  qv::put_text(b, 0, 11, lp_key(i));
  qv::put_i32(b, 11, static_cast<std::int32_t>(122126 + version));
  qv::put_i16(b, 51, static_cast<std::int16_t>(-(static_cast<int>(version % 7))));
  return b;
}

// ---- The engines. ----

struct peer {
  virtual ~peer() = default;
  virtual void open(const fs::path& dir) = 0;  // the three tables in dir (created empty if missing)
  virtual void close() = 0;                     // everything written to the operating system
  virtual void begin() {}
  virtual void commit() {}
  virtual void store_add(const bytes& rec) = 0;
  virtual bool store_find(const std::string& id, bytes& out) = 0;
  virtual std::size_t store_scan() = 0;  // records seen in id order
  virtual bool store_delete(const std::string& id) = 0;
  virtual void list_add(const bytes& rec) = 0;
  virtual void list_update(const std::string& id, const bytes& rec) = 0;
  virtual void lp_upsert(const bytes& rec) = 0;
};

// The record database through the polling records' own tables and the identifier layer.
struct ours : peer {
  int stores = -1, lists = -1, lps = -1;
  bytes buf = bytes(9232);
  static void must(qv::db::io_status st, const char* what) {
    if (st) {
      std::fprintf(stderr, "db_bench: ours: %s failed: %s\n", what, qv::db::status_name(st));
      std::exit(2);
    }
  }
  int open_table(const fs::path& dir, int t) {
    auto& f = qv::records::db_files[static_cast<std::size_t>(t)];
    qv::db::init_file("", nullptr, nullptr, 1);
    int s = qv::db::open_file((dir / f.base_name).c_str(), f.record_length, f.keys, f.fields, 33, 1);
    if (s < 0) must(static_cast<qv::db::io_status>(s), "open");
    return s;
  }
  void open(const fs::path& dir) override {
    stores = open_table(dir, qv::records::QVSTORES);
    lists = open_table(dir, qv::records::QVFLISTS);
    lps = open_table(dir, qv::records::QVLASTPL);
    qv::db::select_key(stores, 1, 1, 0);
    qv::db::select_key(lists, 1, 1, 0);
  }
  void close() override {
    for (int s : {stores, lists, lps}) must(qv::db::close_file(s), "close");
  }
  void store_add(const bytes& rec) override {
    std::memcpy(buf.data(), rec.data(), rec.size());
    must(qv::db::add_rec(stores, {buf.data(), 249}), "add");
  }
  bool store_find(const std::string& id, bytes& out) override {
    std::memset(out.data(), 0, 6);
    std::memcpy(out.data(), id.data(), id.size());
    return qv::db::find_rec(stores, {out.data(), 249}) == 0;
  }
  std::size_t store_scan() override {
    qv::db::select_key(stores, 1, 0, 0);
    std::size_t n = 0;
    for (auto st = qv::db::first_rec(stores, {buf.data(), 249}); st == 0; st = qv::db::next_rec(stores, {buf.data(), 249})) ++n;
    qv::db::select_key(stores, 1, 1, 0);
    return n;
  }
  bool store_delete(const std::string& id) override {
    if (!store_find(id, buf)) return false;
    must(qv::db::delete_rec(stores, {buf.data(), 249}), "delete");
    return true;
  }
  void list_add(const bytes& rec) override {
    std::memcpy(buf.data(), rec.data(), rec.size());
    must(qv::db::add_rec(lists, {buf.data(), 9232}), "add list");
  }
  void list_update(const std::string& id, const bytes& rec) override {
    std::memset(buf.data(), 0, 6);
    std::memcpy(buf.data(), id.data(), id.size());
    must(qv::db::find_rec(lists, {buf.data(), 9232}), "find list");
    std::memcpy(buf.data(), rec.data(), rec.size());
    must(qv::db::update_rec(lists, {buf.data(), 9232}), "update list");
  }
  void lp_upsert(const bytes& rec) override {
    // As the last-poll table stores a result: probe the key, then update or add.
    std::memcpy(buf.data(), rec.data(), rec.size());
    if (qv::db::check_dup(lps, {buf.data(), 103}, 1) == qv::db::IODUP)
      must(qv::db::update_rec(lps, {buf.data(), 103}), "update last poll");
    else
      must(qv::db::add_rec(lps, {buf.data(), 103}), "add last poll");
  }
};

#ifdef QV_HAVE_SQLITE
struct sqlite_peer : peer {
  sqlite3* db = nullptr;
  std::map<std::string, sqlite3_stmt*> st;
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "db_bench: sqlite: %s: %s\n", sql, err);
      std::exit(2);
    }
  }
  sqlite3_stmt* prep(const char* sql) {
    auto& s = st[sql];
    if (!s && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "db_bench: sqlite: %s: %s\n", sql, sqlite3_errmsg(db));
      std::exit(2);
    }
    sqlite3_reset(s);
    return s;
  }
  void step_done(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      std::fprintf(stderr, "db_bench: sqlite step: %s\n", sqlite3_errmsg(db));
      std::exit(2);
    }
  }
  void open(const fs::path& dir) override {
    sqlite3_open((dir / "bench.sqlite").c_str(), &db);
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA journal_mode=MEMORY");
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("PRAGMA temp_store=MEMORY");
    exec(("PRAGMA cache_size=-" + std::to_string(cache_mb * 1024)).c_str());
    exec(("PRAGMA mmap_size=" + std::to_string(static_cast<long long>(cache_mb) << 20)).c_str());
    exec("CREATE TABLE IF NOT EXISTS stores(id BLOB PRIMARY KEY, serial BLOB NOT NULL, rec BLOB NOT NULL) WITHOUT ROWID");
    exec("CREATE INDEX IF NOT EXISTS stores_serial ON stores(serial)");
    exec("CREATE TABLE IF NOT EXISTS lists(id BLOB PRIMARY KEY, rec BLOB NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS lastpl(ids BLOB PRIMARY KEY, rec BLOB NOT NULL) WITHOUT ROWID");
  }
  void close() override {
    for (auto& [k, s] : st) sqlite3_finalize(s);
    st.clear();
    sqlite3_close(db);
    db = nullptr;
  }
  void begin() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  void store_add(const bytes& rec) override {
    auto* s = prep("INSERT INTO stores(id, serial, rec) VALUES(?1, ?2, ?3)");
    sqlite3_bind_blob(s, 1, rec.data(), 5, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, rec.data() + 188, 10, SQLITE_STATIC);
    sqlite3_bind_blob(s, 3, rec.data(), 249, SQLITE_STATIC);
    step_done(s);
  }
  bool store_find(const std::string& id, bytes& out) override {
    auto* s = prep("SELECT rec FROM stores WHERE id = ?1");
    sqlite3_bind_blob(s, 1, id.data(), 5, SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_ROW) return false;
    std::memcpy(out.data(), sqlite3_column_blob(s, 0), 249);
    return true;
  }
  std::size_t store_scan() override {
    auto* s = prep("SELECT rec FROM stores ORDER BY id");
    std::size_t n = 0;
    bytes b(249);
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::memcpy(b.data(), sqlite3_column_blob(s, 0), 249);
      ++n;
    }
    return n;
  }
  bool store_delete(const std::string& id) override {
    auto* s = prep("DELETE FROM stores WHERE id = ?1");
    sqlite3_bind_blob(s, 1, id.data(), 5, SQLITE_STATIC);
    step_done(s);
    return sqlite3_changes(db) == 1;
  }
  void list_add(const bytes& rec) override {
    auto* s = prep("INSERT INTO lists(id, rec) VALUES(?1, ?2)");
    sqlite3_bind_blob(s, 1, rec.data(), 5, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, rec.data(), 9232, SQLITE_STATIC);
    step_done(s);
  }
  void list_update(const std::string& id, const bytes& rec) override {
    auto* s = prep("UPDATE lists SET rec = ?2 WHERE id = ?1");
    sqlite3_bind_blob(s, 1, id.data(), 5, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, rec.data(), 9232, SQLITE_STATIC);
    step_done(s);
  }
  void lp_upsert(const bytes& rec) override {
    auto* s = prep("INSERT INTO lastpl(ids, rec) VALUES(?1, ?2) ON CONFLICT(ids) DO UPDATE SET rec = excluded.rec");
    sqlite3_bind_blob(s, 1, rec.data(), 10, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, rec.data(), 103, SQLITE_STATIC);
    step_done(s);
  }
};
#endif

#ifdef QV_HAVE_BDB
struct bdb_peer : peer {
  DB_ENV* env = nullptr;
  DB *stores = nullptr, *serials = nullptr, *lists = nullptr, *lps = nullptr;
  static void check(int rc, const char* what) {
    if (rc) {
      std::fprintf(stderr, "db_bench: bdb: %s: %s\n", what, db_strerror(rc));
      std::exit(2);
    }
  }
  DB* open_db(const char* file) {
    DB* d = nullptr;
    check(db_create(&d, env, 0), "db_create");
    check(d->open(d, nullptr, file, nullptr, DB_BTREE, DB_CREATE, 0644), file);
    return d;
  }
  // Berkeley DB syncs each database file it creates; the bench allows no fsync anywhere.
  static int no_fsync(int) { return 0; }
  void open(const fs::path& dir) override {
    db_env_set_func_fsync(no_fsync);
    check(db_env_create(&env, 0), "db_env_create");
    env->set_cachesize(env, 0, static_cast<std::uint32_t>(cache_mb) << 20, 1);
    check(env->open(env, dir.c_str(), DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0644), "env open");
    stores = open_db("stores.db");
    serials = open_db("serials.db");
    lists = open_db("lists.db");
    lps = open_db("lastpl.db");
  }
  void close() override {
    commit();
    for (DB* d : {stores, serials, lists, lps}) check(d->close(d, DB_NOSYNC), "close");
    env->close(env, 0);
    env = nullptr;
  }
  // Writes every changed page to the operating system without syncing the files (DB->sync
  // and a plain close would fsync them).
  void commit() override {
    int wrote = 0;
    check(env->memp_trickle(env, 100, &wrote), "memp_trickle");
  }
  static DBT dbt(const void* p, std::size_t n) {
    DBT t;
    std::memset(&t, 0, sizeof t);
    t.data = const_cast<void*>(p);
    t.size = static_cast<std::uint32_t>(n);
    return t;
  }
  void store_add(const bytes& rec) override {
    DBT k = dbt(rec.data(), 5), v = dbt(rec.data(), 249);
    check(stores->put(stores, nullptr, &k, &v, DB_NOOVERWRITE), "put store");
    std::uint8_t sk[15];
    std::memcpy(sk, rec.data() + 188, 10);
    std::memcpy(sk + 10, rec.data(), 5);
    DBT k2 = dbt(sk, 15), v2 = dbt(sk, 0);
    check(serials->put(serials, nullptr, &k2, &v2, 0), "put serial");
  }
  bool store_find(const std::string& id, bytes& out) override {
    DBT k = dbt(id.data(), 5), v;
    std::memset(&v, 0, sizeof v);
    v.data = out.data();
    v.ulen = 249;
    v.flags = DB_DBT_USERMEM;
    return stores->get(stores, nullptr, &k, &v, 0) == 0;
  }
  std::size_t store_scan() override {
    DBC* c = nullptr;
    stores->cursor(stores, nullptr, &c, 0);
    DBT k, v;
    std::memset(&k, 0, sizeof k);
    std::memset(&v, 0, sizeof v);
    std::size_t n = 0;
    while (c->get(c, &k, &v, DB_NEXT) == 0) ++n;
    c->close(c);
    return n;
  }
  bool store_delete(const std::string& id) override {
    bytes rec(249);
    if (!store_find(id, rec)) return false;
    DBT k = dbt(id.data(), 5);
    check(stores->del(stores, nullptr, &k, 0), "del store");
    std::uint8_t sk[15];
    std::memcpy(sk, rec.data() + 188, 10);
    std::memcpy(sk + 10, rec.data(), 5);
    DBT k2 = dbt(sk, 15);
    check(serials->del(serials, nullptr, &k2, 0), "del serial");
    return true;
  }
  void list_add(const bytes& rec) override {
    DBT k = dbt(rec.data(), 5), v = dbt(rec.data(), 9232);
    check(lists->put(lists, nullptr, &k, &v, 0), "put list");
  }
  void list_update(const std::string& id, const bytes& rec) override {
    DBT k = dbt(id.data(), 5), v = dbt(rec.data(), 9232);
    check(lists->put(lists, nullptr, &k, &v, 0), "update list");
  }
  void lp_upsert(const bytes& rec) override {
    DBT k = dbt(rec.data(), 10), v = dbt(rec.data(), 103);
    check(lps->put(lps, nullptr, &k, &v, 0), "put last poll");
  }
};
#endif

// ---- The workloads. ----

struct result {
  std::string workload;
  double ops_per_s;      // by the wall clock
  double ops_per_cpu_s;  // by the process's user and system time
};

struct plan {
  std::vector<std::uint32_t> sizes;
  std::uint32_t finds, lists, list_updates, lp_keys, upserts;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double cpu_seconds() {
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

// Every input of every workload, made before the first one runs, so that the engines see the
// same bytes and the memory they take can be told from the memory the inputs take.
struct inputs {
  struct load {
    std::string name;
    std::vector<bytes> recs;
  };
  std::vector<load> loads;
  std::uint32_t n_last = 0;
  std::vector<std::string> find_ids;
  std::vector<std::uint32_t> half;
  std::vector<bytes> back;
  std::vector<bytes> lists;                         // one record per file list
  std::vector<std::pair<std::uint32_t, int>> ups;   // which list, which version
  std::vector<bytes> upserts;
};

inputs make_inputs(const plan& pl) {
  inputs in;
  std::mt19937 rng(20261221);
  for (std::uint32_t n : pl.sizes) {
    for (bool random : {false, true}) {
      std::vector<std::uint32_t> order(n);
      for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [](std::uint32_t a, std::uint32_t b) { return store_id(a) < store_id(b); });
      if (random) std::shuffle(order.begin(), order.end(), rng);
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
    in.find_ids.push_back(k % 10 == 9 ? store_id(in.n_last + i) : store_id(i));
  }
  for (std::uint32_t i = 0; i < in.n_last; i += 2) in.half.push_back(i);
  std::shuffle(in.half.begin(), in.half.end(), rng);
  for (auto i : in.half) in.back.push_back(store_bytes(i, 1));
  for (std::uint32_t i = 0; i < pl.lists; ++i) in.lists.push_back(list_bytes(i, 0));
  for (std::uint32_t k = 0; k < pl.list_updates; ++k) in.ups.emplace_back(rng() % pl.lists, static_cast<int>(k + 1));
  for (std::uint32_t k = 0; k < pl.upserts; ++k) in.upserts.push_back(lp_bytes(rng() % pl.lp_keys, k));
  return in;
}

long resident_kib() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

std::vector<result> run_all(peer& p, inputs& in, const fs::path& root) {
  std::vector<result> out;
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
    const double wall = seconds_since(t0), cpu = std::max(cpu_seconds() - c0, 1e-6);
    out.push_back({name, static_cast<double>(ops) / wall, static_cast<double>(ops) / cpu});
  };
  fs::path stores_dir;
  int serial = 0;
  for (auto& l : in.loads) {
    // Small loads are repeated into fresh tables, so that each timing covers enough work.
    const std::size_t times = std::max<std::size_t>(1, 20000 / l.recs.size());
    std::vector<fs::path> dirs;
    for (std::size_t t = 0; t < times; ++t) dirs.push_back(fresh("stores_" + std::to_string(serial++)));
    timed(l.name, l.recs.size() * times, [&] {
      for (auto& d : dirs) {
        p.open(d);
        p.begin();
        for (auto& r : l.recs) p.store_add(r);
        p.commit();
        p.close();
      }
    });
    stores_dir = dirs.back();
  }
  // Keyed finds by id on the largest table: 90% hits.
  p.open(stores_dir);
  bytes buf(9232);
  std::size_t hits = 0;
  timed("find by id (90% hits)", in.find_ids.size(), [&] {
    p.begin();
    for (auto& id : in.find_ids) hits += p.store_find(id, buf);
    p.commit();
  });
  if (hits * 10 < in.find_ids.size() * 8) std::fprintf(stderr, "db_bench: only %zu hits of %zu\n", hits, in.find_ids.size());
  std::size_t seen = 0;
  timed("scan in key order", static_cast<std::size_t>(in.n_last) * 3, [&] {
    for (int r = 0; r < 3; ++r) seen += p.store_scan();
  });
  if (seen != static_cast<std::size_t>(in.n_last) * 3) std::fprintf(stderr, "db_bench: scan saw %zu\n", seen);
  p.close();
  // Delete every second store, then add them back.
  timed("delete half, add back", in.half.size() * 2, [&] {
    p.open(stores_dir);
    p.begin();
    for (auto i : in.half)
      if (!p.store_delete(store_id(i))) std::fprintf(stderr, "db_bench: delete missed\n");
    for (auto& r : in.back) p.store_add(r);
    p.commit();
    p.close();
  });
  // Whole-record updates of 9232-byte file lists.
  fs::path d = fresh("lists");
  p.open(d);
  p.begin();
  for (auto& r : in.lists) p.list_add(r);
  p.commit();
  p.close();
  timed("update 9232-byte file lists", in.ups.size(), [&] {
    p.open(d);
    p.begin();
    for (auto& [i, version] : in.ups) {
      bytes& rec = in.lists[i];
      qv::put_i32(rec, 32, version);  // a new version of the whole record
      p.list_update(store_id(i), rec);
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
  return out;
}

struct engine_run {
  std::string name;
  std::vector<result> results;
  long peak_kib = 0;
};

// Runs one engine in a child process; its results come back through a pipe.
engine_run run_child(const std::string& name, const std::function<std::unique_ptr<peer>()>& make, const plan& pl,
                     const fs::path& root) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(2);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    inputs in = make_inputs(pl);
    const long base = resident_kib();
    auto p = make();
    auto res = run_all(*p, in, root / name);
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
  engine_run er{name, {}, 0};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "db_bench: %s failed\n", name.c_str());
    return er;
  }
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

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") quick = true;
    else if (a.rfind("--only=", 0) == 0) only = a.substr(7);
    else if (a.rfind("--repeat=", 0) == 0) repeat = std::max(1, std::atoi(a.c_str() + 9));
    else if (a.rfind("--cache-mb=", 0) == 0) cache_mb = std::max(1, std::atoi(a.c_str() + 11));
    else {
      std::fprintf(stderr, "usage: db_bench [--quick] [--repeat=N] [--cache-mb=N] [--only=ours|sqlite|bdb]\n");
      return 2;
    }
  }
  plan pl = quick ? plan{{1000, 10000}, 20000, 300, 2000, 500, 10000}
                  : plan{{1000, 10000, 100000}, 200000, 2000, 20000, 3000, 100000};
  qv::records::db_install();
  qv::db::allocate_layer_buffers();
  qv::db::set_cache_pages(static_cast<std::size_t>(cache_mb) * 256);
  const fs::path root = fs::temp_directory_path() / ("qv_db_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);
  std::vector<engine_run> runs;
  auto wanted = [&](const char* n) { return only.empty() || only == n; };
  std::vector<std::pair<std::string, std::function<std::unique_ptr<peer>()>>> engines;
  if (wanted("ours")) engines.emplace_back("ours", [] { return std::make_unique<ours>(); });
#ifdef QV_HAVE_SQLITE
  if (wanted("sqlite")) engines.emplace_back("sqlite", [] { return std::make_unique<sqlite_peer>(); });
#endif
#ifdef QV_HAVE_BDB
  if (wanted("bdb")) engines.emplace_back("bdb", [] { return std::make_unique<bdb_peer>(); });
#endif
  if (engines.empty()) return 2;
  // The engines take turns pass by pass, and each keeps its best pass per workload, so that a
  // spell of other work on the machine does not fall on one engine alone.
  for (int pass = 0; pass < repeat; ++pass) {
    for (std::size_t e = 0; e < engines.size(); ++e) {
      engine_run r = run_child(engines[e].first, engines[e].second, pl, root);
      if (pass == 0) {
        runs.push_back(std::move(r));
        continue;
      }
      engine_run& best = runs[e];
      best.peak_kib = std::max(best.peak_kib, r.peak_kib);
      for (std::size_t w = 0; w < best.results.size() && w < r.results.size(); ++w) {
        best.results[w].ops_per_s = std::max(best.results[w].ops_per_s, r.results[w].ops_per_s);
        best.results[w].ops_per_cpu_s = std::max(best.results[w].ops_per_cpu_s, r.results[w].ops_per_cpu_s);
      }
    }
  }
  fs::remove_all(root);

  std::printf("db_bench%s: operations per second (best of %d), cache %d MiB per engine, no fsync\n\n",
              quick ? " --quick" : "", repeat, cache_mb);
  // Ratios of each of our configurations to the best peer, by the wall clock and by CPU time.
  std::vector<std::size_t> ours_runs, peers;
  for (std::size_t e = 0; e < runs.size(); ++e) (runs[e].name.rfind("ours", 0) == 0 ? ours_runs : peers).push_back(e);
  std::printf("%-30s", "workload");
  for (auto& r : runs) std::printf(" %10s", r.name.c_str());
  if (!peers.empty())
    for (auto o : ours_runs) std::printf(" %10s %5s", (runs[o].name + "/best").c_str(), "cpu");
  std::printf("\n");
  std::vector<bool> met(ours_runs.size(), true);
  const std::size_t workloads = runs[0].results.size();
  for (std::size_t w = 0; w < workloads; ++w) {
    std::printf("%-30s", runs[0].results[w].workload.c_str());
    for (auto& r : runs) std::printf(" %10.0f", w < r.results.size() ? r.results[w].ops_per_s : 0.0);
    double best = 0, best_cpu = 0;
    for (auto e : peers)
      if (w < runs[e].results.size()) {
        best = std::max(best, runs[e].results[w].ops_per_s);
        best_cpu = std::max(best_cpu, runs[e].results[w].ops_per_cpu_s);
      }
    for (std::size_t i = 0; i < ours_runs.size() && best > 0; ++i) {
      const result& r = runs[ours_runs[i]].results[w];
      const double ratio = r.ops_per_s / best;
      met[i] = met[i] && ratio >= 1.0;
      std::printf(" %10.2f %5.2f", ratio, r.ops_per_cpu_s / best_cpu);
    }
    std::printf("\n");
  }
  std::printf("%-30s", "peak memory (MiB, engine)");
  for (auto& r : runs) std::printf(" %10.1f", static_cast<double>(r.peak_kib) / 1024.0);
  std::printf("\n\nops/s by the wall clock; cpu: the same ratio by process user+system time, which a busy\n"
              "machine disturbs less. ours writes every record and new node to the system at once.\n");
  if (peers.empty()) std::printf("no peer found: ratios not computed\n");
  for (std::size_t i = 0; i < ours_runs.size() && !peers.empty(); ++i)
    std::printf("%s: target %s\n", runs[ours_runs[i]].name.c_str(),
                met[i] ? "met, >= 1.00 against the best peer on every workload" : "not met on every workload");
  return 0;
}
