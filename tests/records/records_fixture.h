// The four tables in a scratch folder with their failures recorded, and a block of form
// buffers in use, for the tests of the table operations, copies, forms and rebuild. Base is
// ::testing::Test, or the kit fixture when a test shows boxes or forms.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "database/database.h"
#include "records/app_state.h"
#include "records/db_tables.h"
#include "records/record_forms.h"
#include "records/record_layouts.h"
#include "records/table_operations.h"
#include "tests/database/db_test_util.h"
#include "tests/support/temp_dir.h"

namespace qv::records::testing {

using report = std::tuple<int, int, std::string>;  // step, io_status, base name

template <class Base>
class RecordsFixture : public Base {
 protected:
  static inline std::vector<report> reports;
  void SetUp() override {
    Base::SetUp();
    reports.clear();
    set_db_folder(tmp_.path());
    ASSERT_EQ(db_init(), 0);
    use_app_state(state_.get());
    setup_record::defaults().encode(state_->settings);
    set_db_error_reporter([](int step, db::io_status st, const char* name) { reports.emplace_back(step, st, name); });
    page_request = 0;
  }
  void TearDown() override {
    db_shutdown();
    db::set_env(nullptr);
    set_db_error_reporter(nullptr);
    set_db_folder({});
    use_app_state(nullptr);
    Base::TearDown();
  }

  // Saves a new record whose fields `fill` sets, through db_save.
  template <class R, class Fill>
  void save_new(int table, const std::string& id, Fill fill) {
    R r;
    set_text(r.id, id);
    fill(r);
    r.encode(table_record(table));
    db_files[static_cast<std::size_t>(table)].new_record = 2;
    ASSERT_EQ(db_save(table), 0) << id;
  }
  void store(const std::string& id, const std::string& name = "") {
    save_new<store_record>(QVSTORES, id, [&](store_record& r) { set_text(r.name, name); });
  }
  void file_list(const std::string& id, const std::string& name = "") {
    save_new<file_list_record>(QVFLISTS, id, [&](file_list_record& r) { set_text(r.name, name); });
  }
  void activity(const std::string& id, const std::string& name = "") {
    save_new<activity_record>(QVACTIVS, id, [&](activity_record& r) { set_text(r.name, name); });
  }

  // The id in a table's record, and in its key buffer.
  std::string record_id(int table) { return get_text(table_record(table), 0, table == QVLASTPL ? 11 : 6); }
  std::string key_id(int table) {
    const db_file& f = db_files[static_cast<std::size_t>(table)];
    return get_text({f.key_buffer, f.key_buffer_size}, 0, f.key_buffer_size);
  }
  // The ids of a table in key order, read through the layer.
  std::vector<std::string> ids(int table) {
    std::vector<std::string> v;
    const int slot = db_files[static_cast<std::size_t>(table)].slot;
    std::vector<std::uint8_t> rec(table_record(table).size());
    db::select_key(slot, 1, 0, 0);
    for (db::io_status st = db::first_rec(slot, rec); st == 0; st = db::next_rec(slot, rec))
      v.push_back(get_text(rec, 0, table == QVLASTPL ? 11 : 6));
    return v;
  }

  qv::testing::TempDir tmp_;
  // A file layer that fails on demand (db::set_env(&faults_)); it outlives the tables' files,
  // which TearDown closes.
  db::testing::FaultEnv faults_;
  std::unique_ptr<app_state> state_ = std::make_unique<app_state>();
};

}  // namespace qv::records::testing
