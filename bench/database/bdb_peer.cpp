// Berkeley DB as a peer: four B-tree databases (stores, the serial index, file lists, last
// polls) in a private environment (one process) with a memory pool of the chosen size. The
// library's fsync is replaced by one that does nothing, so that no step of it syncs a file.
// Pages of 16 KiB, and of 64 KiB for the file lists, whose records then need no overflow
// pages: both faster than the default 4 KiB in either setting.
//
// Per operation: transactions and a log; each change is one transaction whose commit writes
// the log to the operating system (DB_TXN_WRITE_NOSYNC: written, never synced). Reads take no
// transaction. CLOSE checkpoints, which writes the changed pages out.
//
// Cached: no transactions and no log; changed pages stay in the pool until the end of each
// workload, when they are written out.
#include "bench/database/peer.h"

#ifdef QV_HAVE_BDB

#include <db.h>

#include <cstring>

namespace qv::bench {

namespace {

DBT dbt(const void* p, std::size_t n) {
  DBT t;
  std::memset(&t, 0, sizeof t);
  t.data = const_cast<void*>(p);
  t.size = static_cast<std::uint32_t>(n);
  return t;
}

void check(int rc, const char* what) {
  if (rc) give_up("bdb", what, db_strerror(rc));
}

int no_fsync(int) { return 0; }

class bdb_peer : public peer {
 public:
  explicit bdb_peer(const peer_options& o) : o_(o), txn_(o.mode == durability::per_operation) {}
  const char* name() const override { return txn_ ? "bdb" : "bdb-cached"; }

  void open(const fs::path& dir) override {
    check(db_env_set_func_fsync(no_fsync), "db_env_set_func_fsync");
    check(db_env_create(&env_, 0), "db_env_create");
    check(env_->set_cachesize(env_, 0, static_cast<std::uint32_t>(o_.cache_mb) << 20, 1), "set_cachesize");
    std::uint32_t flags = DB_CREATE | DB_PRIVATE | DB_INIT_MPOOL;
    if (txn_) {
      check(env_->set_flags(env_, DB_TXN_WRITE_NOSYNC, 1), "set_flags");
      flags |= DB_INIT_TXN | DB_INIT_LOG | DB_INIT_LOCK;
    }
    check(env_->open(env_, dir.c_str(), flags, 0644), "env open");
    stores_ = open_db("stores.db", 16384);
    serials_ = open_db("serials.db", 16384);
    lists_ = open_db("lists.db", 65536);
    lps_ = open_db("lastpl.db", 16384);
  }
  void close() override {
    if (txn_) check(env_->txn_checkpoint(env_, 0, 0, 0), "checkpoint");
    else commit();
    for (DB* d : {stores_, serials_, lists_, lps_}) check(d->close(d, DB_NOSYNC), "close");
    check(env_->close(env_, 0), "env close");
    env_ = nullptr;
  }
  // Without transactions: every changed page to the operating system, none synced (DB->sync
  // and a plain close would also sync the files).
  void commit() override {
    if (txn_) return;
    int wrote = 0;
    check(env_->memp_trickle(env_, 100, &wrote), "memp_trickle");
  }
  void store_add(const bytes& rec) override {
    DB_TXN* t = start();
    put_store(t, rec);
    finish(t);
  }
  bool store_find(const std::string& id, bytes& out) override { return get_store(nullptr, id, out, 0); }
  std::size_t store_scan() override {
    DBC* c = nullptr;
    check(stores_->cursor(stores_, nullptr, &c, 0), "cursor");
    DBT k, v;
    std::memset(&k, 0, sizeof k);
    std::memset(&v, 0, sizeof v);
    std::size_t n = 0;
    while (c->get(c, &k, &v, DB_NEXT) == 0) ++n;
    check(c->close(c), "cursor close");
    return n;
  }
  bool store_delete(const std::string& id) override {
    bytes rec(kStoreLength);
    DB_TXN* t = start();
    // The record is read inside the transaction, for its serial, with a write lock at once.
    if (!get_store(t, id, rec, txn_ ? DB_RMW : 0)) {
      if (t) check(t->abort(t), "abort");
      return false;
    }
    DBT k = dbt(id.data(), kStoreIdLength);
    check(stores_->del(stores_, t, &k, 0), "del store");
    std::uint8_t sk[kStoreSerialLength + kStoreIdLength];
    serial_key(rec, sk);
    DBT k2 = dbt(sk, sizeof sk);
    check(serials_->del(serials_, t, &k2, 0), "del serial");
    finish(t);
    return true;
  }
  void list_add(const bytes& rec) override { put_one(lists_, rec, kStoreIdLength, kListLength, "put list"); }
  // A put replaces the record under the key (the final contents tell whether it was there).
  bool list_update(const std::string&, const bytes& rec) override {
    put_one(lists_, rec, kStoreIdLength, kListLength, "update list");
    return true;
  }
  void lp_upsert(const bytes& rec) override {
    put_one(lps_, rec, kLastPollKeyLength, kLastPollLength, "put last poll");
  }
  table_sum contents(table t) override {
    DB* d = t == stores_table ? stores_ : t == lists_table ? lists_ : lps_;
    DBC* c = nullptr;
    check(d->cursor(d, nullptr, &c, 0), "cursor");
    DBT k, v;
    std::memset(&k, 0, sizeof k);
    std::memset(&v, 0, sizeof v);
    table_sum sum;
    while (c->get(c, &k, &v, DB_NEXT) == 0) add_to_sum(sum, static_cast<const std::uint8_t*>(v.data), v.size);
    check(c->close(c), "cursor close");
    return sum;
  }

 private:
  DB* open_db(const char* file, std::uint32_t page_size) {
    DB* d = nullptr;
    check(db_create(&d, env_, 0), "db_create");
    check(d->set_pagesize(d, page_size), "set_pagesize");
    check(d->open(d, nullptr, file, nullptr, DB_BTREE, DB_CREATE | (txn_ ? DB_AUTO_COMMIT : 0), 0644), file);
    return d;
  }
  DB_TXN* start() {
    if (!txn_) return nullptr;
    DB_TXN* t = nullptr;
    check(env_->txn_begin(env_, nullptr, &t, 0), "txn_begin");
    return t;
  }
  static void finish(DB_TXN* t) {
    if (t) check(t->commit(t, 0), "commit");
  }
  static void serial_key(const bytes& rec, std::uint8_t* sk) {
    std::memcpy(sk, rec.data() + kStoreSerialAt, kStoreSerialLength);
    std::memcpy(sk + kStoreSerialLength, rec.data(), kStoreIdLength);
  }
  void put_store(DB_TXN* t, const bytes& rec) {
    DBT k = dbt(rec.data(), kStoreIdLength), v = dbt(rec.data(), kStoreLength);
    check(stores_->put(stores_, t, &k, &v, DB_NOOVERWRITE), "put store");
    std::uint8_t sk[kStoreSerialLength + kStoreIdLength];
    serial_key(rec, sk);
    DBT k2 = dbt(sk, sizeof sk), v2 = dbt(sk, 0);
    check(serials_->put(serials_, t, &k2, &v2, 0), "put serial");
  }
  bool get_store(DB_TXN* t, const std::string& id, bytes& out, std::uint32_t flags) {
    DBT k = dbt(id.data(), kStoreIdLength), v;
    std::memset(&v, 0, sizeof v);
    v.data = out.data();
    v.ulen = kStoreLength;
    v.flags = DB_DBT_USERMEM;
    return stores_->get(stores_, t, &k, &v, flags) == 0;
  }
  // One put, its own transaction when there are transactions.
  void put_one(DB* d, const bytes& rec, std::size_t key_length, std::size_t length, const char* what) {
    DB_TXN* t = start();
    DBT k = dbt(rec.data(), key_length), v = dbt(rec.data(), length);
    check(d->put(d, t, &k, &v, 0), what);
    finish(t);
  }

  peer_options o_;
  bool txn_;
  DB_ENV* env_ = nullptr;
  DB *stores_ = nullptr, *serials_ = nullptr, *lists_ = nullptr, *lps_ = nullptr;
};

}  // namespace

std::unique_ptr<peer> make_bdb(const peer_options& options) { return std::make_unique<bdb_peer>(options); }

}  // namespace qv::bench

#else

namespace qv::bench {
std::unique_ptr<peer> make_bdb(const peer_options&) { return nullptr; }
}  // namespace qv::bench

#endif
