// SQLite as a peer: three tables in one database file, prepared statements, synchronous=OFF
// (nothing is ever synced), an exclusive lock (one process), a page cache and a memory map of
// the chosen size.
//
// Per operation: every statement is its own transaction (autocommit), so each change is
// written to the operating system before the statement returns. The journal is the
// write-ahead log by default, which writes each commit's pages once, appended to the log; an
// exclusive lock keeps its index in the process's own memory. --sqlite-journal picks another
// mode for comparison; MEMORY and OFF are refused, since with them a program that dies during
// a commit can leave the database damaged, so earlier changes would not survive a crash.
//
// Cached: one transaction per workload with the rollback journal in memory, and pages of
// 64 KiB, which load and scan faster there than the default 4 KiB (with the write-ahead log,
// where every commit writes its whole pages, the default is the faster).
#include "bench/database/peer.h"

#ifdef QV_HAVE_SQLITE

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <map>

namespace qv::bench {

namespace {

class sqlite_peer : public peer {
 public:
  explicit sqlite_peer(const peer_options& o) : o_(o) {}
  const char* name() const override { return o_.mode == durability::cached ? "sqlite-cached" : "sqlite"; }

  void open(const fs::path& dir) override {
    if (sqlite3_open((dir / "bench.sqlite").c_str(), &db_) != SQLITE_OK) give_up("sqlite", "open", sqlite3_errmsg(db_));
    // synchronous first: the switch of the journal mode is itself a commit.
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA locking_mode=EXCLUSIVE");
    if (o_.mode == durability::cached) exec("PRAGMA journal_mode=MEMORY");
    else exec(("PRAGMA journal_mode=" + o_.sqlite_journal).c_str());
    exec("PRAGMA temp_store=MEMORY");
    if (o_.mode == durability::cached) exec("PRAGMA page_size=65536");
    exec(("PRAGMA cache_size=-" + std::to_string(o_.cache_mb * 1024)).c_str());
    exec(("PRAGMA mmap_size=" + std::to_string(static_cast<long long>(o_.cache_mb) << 20)).c_str());
    exec("CREATE TABLE IF NOT EXISTS stores(id BLOB PRIMARY KEY, serial BLOB NOT NULL, rec BLOB NOT NULL) WITHOUT ROWID");
    exec("CREATE INDEX IF NOT EXISTS stores_serial ON stores(serial)");
    exec("CREATE TABLE IF NOT EXISTS lists(id BLOB PRIMARY KEY, rec BLOB NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS lastpl(ids BLOB PRIMARY KEY, rec BLOB NOT NULL) WITHOUT ROWID");
  }
  void close() override {
    for (auto& [k, s] : st_) sqlite3_finalize(s);
    st_.clear();
    if (sqlite3_close(db_) != SQLITE_OK) give_up("sqlite", "close", sqlite3_errmsg(db_));
    db_ = nullptr;
  }
  void begin() override {
    if (o_.mode == durability::cached) exec("BEGIN");
  }
  void commit() override {
    if (o_.mode == durability::cached) exec("COMMIT");
  }
  void store_add(const bytes& rec) override {
    auto* s = prep("INSERT INTO stores(id, serial, rec) VALUES(?1, ?2, ?3)");
    sqlite3_bind_blob(s, 1, rec.data(), kStoreIdLength, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, rec.data() + kStoreSerialAt, kStoreSerialLength, SQLITE_STATIC);
    sqlite3_bind_blob(s, 3, rec.data(), kStoreLength, SQLITE_STATIC);
    step_done(s);
  }
  bool store_find(const std::string& id, bytes& out) override {
    auto* s = prep("SELECT rec FROM stores WHERE id = ?1");
    sqlite3_bind_blob(s, 1, id.data(), kStoreIdLength, SQLITE_STATIC);
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    if (found) std::memcpy(out.data(), sqlite3_column_blob(s, 0), kStoreLength);
    sqlite3_reset(s);  // ends the statement's read transaction
    return found;
  }
  std::size_t store_scan() override {
    auto* s = prep("SELECT rec FROM stores ORDER BY id");
    std::size_t n = 0;
    bytes b(kStoreLength);
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::memcpy(b.data(), sqlite3_column_blob(s, 0), kStoreLength);
      ++n;
    }
    sqlite3_reset(s);
    return n;
  }
  bool store_delete(const std::string& id) override {
    auto* s = prep("DELETE FROM stores WHERE id = ?1");
    sqlite3_bind_blob(s, 1, id.data(), kStoreIdLength, SQLITE_STATIC);
    step_done(s);
    return sqlite3_changes(db_) == 1;
  }
  void list_add(const bytes& rec) override {
    auto* s = prep("INSERT INTO lists(id, rec) VALUES(?1, ?2)");
    sqlite3_bind_blob(s, 1, rec.data(), kStoreIdLength, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, rec.data(), kListLength, SQLITE_STATIC);
    step_done(s);
  }
  bool list_update(const std::string& id, const bytes& rec) override {
    auto* s = prep("UPDATE lists SET rec = ?2 WHERE id = ?1");
    sqlite3_bind_blob(s, 1, id.data(), kStoreIdLength, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, rec.data(), kListLength, SQLITE_STATIC);
    step_done(s);
    return sqlite3_changes(db_) == 1;
  }
  void lp_upsert(const bytes& rec) override {
    auto* s = prep("INSERT INTO lastpl(ids, rec) VALUES(?1, ?2) ON CONFLICT(ids) DO UPDATE SET rec = excluded.rec");
    sqlite3_bind_blob(s, 1, rec.data(), kLastPollKeyLength, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, rec.data(), kLastPollLength, SQLITE_STATIC);
    step_done(s);
  }
  table_sum contents(table t) override {
    auto* s = prep(t == stores_table  ? "SELECT rec FROM stores ORDER BY id"
                   : t == lists_table ? "SELECT rec FROM lists ORDER BY id"
                                      : "SELECT rec FROM lastpl ORDER BY ids");
    table_sum sum;
    while (sqlite3_step(s) == SQLITE_ROW)
      add_to_sum(sum, static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0)),
                 static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    sqlite3_reset(s);
    return sum;
  }

 private:
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) give_up("sqlite", sql, err);
  }
  sqlite3_stmt* prep(const char* sql) {
    auto& s = st_[sql];
    if (!s && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
      give_up("sqlite", sql, sqlite3_errmsg(db_));
    return s;
  }
  // Runs a statement that changes something; in autocommit mode its commit is part of the step.
  void step_done(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) give_up("sqlite", "step", sqlite3_errmsg(db_));
    sqlite3_reset(s);
  }

  peer_options o_;
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> st_;
};

}  // namespace

std::unique_ptr<peer> make_sqlite(const peer_options& options) {
  std::string j = options.sqlite_journal;
  for (char& c : j) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (options.mode == durability::per_operation && (j == "MEMORY" || j == "OFF"))
    give_up("sqlite", "journal mode", "MEMORY and OFF do not keep earlier changes through a crash");
  return std::make_unique<sqlite_peer>(options);
}

}  // namespace qv::bench

#else

namespace qv::bench {
std::unique_ptr<peer> make_sqlite(const peer_options&) { return nullptr; }
}  // namespace qv::bench

#endif
