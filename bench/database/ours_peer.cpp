// The record database through the polling records' own table definitions and the identifier
// layer, as the program uses it. It has one way of keeping data: everything an operation
// changes (the record, every key's changed nodes, memo blocks, header words) goes to the
// operating system before the operation returns.
#include <cstring>

#include "bench/database/peer.h"
#include "records/db_tables.h"

namespace qv::bench {

namespace {

// Operations share one buffer, so the bytes of an earlier add, find or scan are gone once the next
// operation has copied its own record in. The calls that store or look up a record get a view of
// that buffer cut to the table's record length.
class ours : public peer {
 public:
  const char* name() const override { return "ours"; }
  void open(const fs::path& dir) override {
    stores_ = open_table(dir, records::QVSTORES);
    lists_ = open_table(dir, records::QVFLISTS);
    lps_ = open_table(dir, records::QVLASTPL);
    db::select_key(stores_, 1, 1, 0);
    db::select_key(lists_, 1, 1, 0);
  }
  void close() override {
    for (int s : {stores_, lists_, lps_}) must(db::close_file(s), "close");
  }
  void store_add(const bytes& rec) override {
    std::memcpy(buf_.data(), rec.data(), rec.size());
    must(db::add_rec(stores_, {buf_.data(), kStoreLength}), "add");
  }
  bool store_find(const std::string& id, bytes& out) override {
    // The key goes in at the front of the record, where the find reads it. Six bytes are cleared
    // first, so a five-character id is followed by a zero byte and not by what an earlier record
    // left there.
    std::memset(out.data(), 0, 6);
    std::memcpy(out.data(), id.data(), id.size());
    return db::find_rec(stores_, {out.data(), kStoreLength}) == 0;
  }
  std::size_t store_scan() override {
    db::select_key(stores_, 1, 0, 0);
    std::size_t n = 0;
    const byte_span r{buf_.data(), kStoreLength};
    for (auto st = db::first_rec(stores_, r); st == 0; st = db::next_rec(stores_, r)) ++n;
    // Puts back the selection made in open, which the finds run under.
    db::select_key(stores_, 1, 1, 0);
    return n;
  }
  bool store_delete(const std::string& id) override {
    // The find leaves the whole stored record in buf_, and the delete is then given that record,
    // not just the id.
    if (!store_find(id, buf_)) return false;
    must(db::delete_rec(stores_, {buf_.data(), kStoreLength}), "delete");
    return true;
  }
  void list_add(const bytes& rec) override {
    std::memcpy(buf_.data(), rec.data(), rec.size());
    must(db::add_rec(lists_, {buf_.data(), kListLength}), "add list");
  }
  bool list_update(const std::string& id, const bytes& rec) override {
    std::memset(buf_.data(), 0, 6);
    std::memcpy(buf_.data(), id.data(), id.size());
    if (db::find_rec(lists_, {buf_.data(), kListLength}) != 0) return false;
    // The new record is copied in only after the find, because the find fills the same buffer with
    // the stored record.
    std::memcpy(buf_.data(), rec.data(), rec.size());
    must(db::update_rec(lists_, {buf_.data(), kListLength}), "update list");
    return true;
  }
  void lp_upsert(const bytes& rec) override {
    // As the last-poll table stores a result: probe the key, then update or add.
    std::memcpy(buf_.data(), rec.data(), rec.size());
    const byte_span r{buf_.data(), kLastPollLength};
    if (db::check_dup(lps_, r, 1) == db::IODUP)
      must(db::update_rec(lps_, r), "update last poll");
    else
      must(db::add_rec(lps_, r), "add last poll");
  }
  table_sum contents(table t) override {
    const int slot = t == stores_table ? stores_ : t == lists_table ? lists_ : lps_;
    const std::size_t n = t == stores_table ? kStoreLength : t == lists_table ? kListLength : kLastPollLength;
    table_sum sum;
    const byte_span r{buf_.data(), n};
    db::select_key(slot, 1, 0, 0);
    for (auto st = db::first_rec(slot, r); st == 0; st = db::next_rec(slot, r)) add_to_sum(sum, buf_.data(), n);
    db::select_key(slot, 1, 1, 0);
    return sum;
  }

 private:
  static void must(db::io_status st, const char* what) {
    // Zero is success. give_up does not return, so code after a must call can rely on the step
    // having worked.
    if (st) give_up("ours", what, db::status_name(st));
  }
  static int open_table(const fs::path& dir, int t) {
    auto& f = records::db_files[static_cast<std::size_t>(t)];
    db::init_file("", nullptr, nullptr, 1);
    int s = db::open_file((dir / f.base_name).c_str(), f.record_length, f.keys, f.fields, 33, 1);
    // A negative result is a status in place of a slot number, hence the cast back before it is
    // reported.
    if (s < 0) must(static_cast<db::io_status>(s), "open");
    return s;
  }

  int stores_ = -1, lists_ = -1, lps_ = -1;
  // Sized for the longest of the three records, 9232 bytes; stores (249) and last polls (103) use
  // only its front.
  bytes buf_ = bytes(kListLength);
};

}  // namespace

std::unique_ptr<peer> make_ours() { return std::make_unique<ours>(); }

}  // namespace qv::bench
