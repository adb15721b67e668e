#include "records/key_rebuild.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/database.h"
#include "platform/kit/kit_screen.h"
#include "records/db_tables.h"
#include "records/message_boxes.h"
#include "screenkit/kit_calls.h"

namespace qv::records {

using namespace db;
namespace fs = std::filesystem;

const char* const rebuild_steps[4] = {"index creation", "opening temp file", "renaming data file",
                                      "reading temp file"};

namespace {

constexpr const char* module = "files";

struct table_files {
  fs::path data, index, save;
};

table_files files_of(int table) {
  const std::string base = db_path(table);
  const file_names n = build_file_names(base);
  return {env().resolve(n.data), env().resolve(n.index), env().resolve(base + ".RND")};
}

std::int64_t length_of(const fs::path& p) {
  std::unique_ptr<File> f = env().open(p);
  return f ? f->size() : -1;
}

// The places on the deleted-record chain of the table's old index. False when the index
// cannot be read, or its chain cannot be followed to its end.
bool deleted_places(int table, std::set<std::int32_t>& places) {
  const db_file& f = db_files[static_cast<std::size_t>(table)];
  if (init_file("", nullptr, nullptr, 1)) return false;
  const int slot = open_file(db_path(table).c_str(), f.record_length, f.keys, f.fields, 33, 1);
  if (slot < 0) return false;
  const deleted_chain chain = walk_deleted_chain(slot);
  close_file(slot);
  places.insert(chain.places.begin(), chain.places.end());
  return chain.ended == deleted_chain::end::whole;
}

void report_failure(int table, int result, bool records_kept) {
  const char* base = db_files[static_cast<std::size_t>(table)].base_name;
  show_message(std::string("Reindex of ") + base + " failed on " + rebuild_steps[-result - 1] + ".");
  if (records_kept)
    show_message(std::string("Records kept in ") + base + ".RND; the next rebuild starts from it");
}

// Adds every live record of the save file to the open, empty table. 0, or the failure.
int add_back(int table, File& save, bool index_read, const std::set<std::int32_t>& deleted, int& count) {
  db_file& f = db_files[static_cast<std::size_t>(table)];
  const byte_span rec = table_record(table);
  const std::size_t len = rec.size();
  for (std::int64_t at = 0;; at += static_cast<std::int64_t>(len)) {
    const std::int64_t n = save.read_at(at, rec.data(), len);
    if (n == 0) return 0;
    // A short last record is a part of one: the save file is kept so that nothing is lost.
    if (n != static_cast<std::int64_t>(len)) return rebuild_read_failed;
    if (deleted.count(static_cast<std::int32_t>(at))) continue;
    if (!index_read && bad_record(rec.data())) continue;
    if (add_rec(f.slot, rec)) return rebuild_index_failed;
    ++count;
  }
}

}  // namespace

int bad_record(const unsigned char* record) {
  if (record[0] == 0) return 1;
  for (int i = 0; i < 3; ++i) {
    const unsigned char b = record[i];
    if ((b >= 1 && b <= 31) || b >= 123) return 1;
  }
  return 0;
}

int db_rebuild(int table, int& count) {
  count = 0;
  db_close(table);
  table_files tf = files_of(table);
  bool have_data = file_exists(tf.data.string()), have_save = file_exists(tf.save.string());

  // A table created empty while its records waited in the save file holds nothing to lose.
  if (have_data && have_save && length_of(tf.data) == 0) {
    env().remove(tf.data);
    env().remove(tf.index);
    have_data = false;
  }
  if (have_data && have_save) {
    // The save file may be the only copy of the records: it is never deleted or replaced.
    report_failure(table, rebuild_rename_failed, false);
    return rebuild_rename_failed;
  }
  if (!have_data && !have_save) {
    env().remove(tf.index);  // an index without its data file indexes nothing
    if (db_open_file(table, 34, 1)) return kDbFailed;
    db_close(table);
    return 0;
  }

  std::set<std::int32_t> deleted;
  bool index_read = false;
  if (have_data) {
    index_read = file_exists(tf.index.string()) && deleted_places(table, deleted);
    if (!env().rename(tf.data, tf.save)) {
      report_failure(table, rebuild_rename_failed, false);
      return rebuild_rename_failed;
    }
    tf = files_of(table);
  }
  // From here on the records are in the save file alone. The old index goes, so that the
  // table can be created anew.
  int result = env().remove(tf.index) ? 0 : rebuild_index_failed;
  std::unique_ptr<File> save;
  if (result == 0) {
    save = env().open(tf.save);
    if (!save) result = rebuild_open_failed;
  }
  if (result == 0) {
    if (db_open_file(table, 34, 1) == 0) {
      db_close(table);
      if (db_open_file(table, 33, 1)) result = rebuild_index_failed;
    } else {
      result = rebuild_index_failed;
    }
  }
  if (result == 0) result = add_back(table, *save, index_read, deleted, count);
  db_close(table);
  if (save) save->close();
  if (result) {
    // Every record of the partly built table came from the save file, which keeps them all.
    count = 0;
    tf = files_of(table);
    env().remove(tf.data);
    env().remove(tf.index);
    report_failure(table, result, true);
    return result;
  }
  env().remove(tf.save);
  return 0;
}

int db_rebuild_all() {
  kit::window* w = screenkit::must_define_window(-1, -1, 10, 35, 0x03, kit::border_style(3), __LINE__, module);
  kit::win_set_shadow(w, 0, 0x17, 6);
  screenkit::must_show_window(w, __LINE__, module);
  kit::win_put_text_at(w, 0, 6, "Rebuild of key values");
  kit::win_put_text_at(w, 2, 20, "#of records");
  int result = 0;
  for (int t = 0; t < kTableCount && result == 0; ++t) {
    kit::win_put_text_at(w, t + 3, 2, db_files[static_cast<std::size_t>(t)].base_name);
    int count = 0;
    if (db_rebuild(t, count)) {
      result = kDbFailed;
    } else {
      char shown[16];
      std::snprintf(shown, sizeof shown, "%5i", count);
      kit::win_put_text_at(w, t + 3, 22, shown);
    }
  }
  kit::win_put_text_at(w, 7, 5, "Press <Enter> to continue");
  while (kit::key_wait() != kit::kc_enter) {
  }
  kit::win_hide(w);
  kit::win_remove(w);
  return result;
}

}  // namespace qv::records
