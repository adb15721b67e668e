// Helpers for the database tests: a small record layout, file access, and a file layer that
// fails on purpose.
#pragma once

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/database.h"
#include "tests/database/db_test_layout.h"
#include "tests/support/temp_dir.h"

namespace qv::db::testing {

namespace fs = std::filesystem;

// Each test starts with a fresh engine: driver installed, nothing open.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    abandon_all();
    install_driver(1);
    set_new_file_elements(50);
  }
  void TearDown() override {
    for (int s = 0; s < kMaxFiles; ++s)
      if (open_file_slots[static_cast<std::size_t>(s)].in_use) close_file(s);
    abandon_all();
    set_env(nullptr);
    set_new_file_elements(50);
    set_fatal_handler(nullptr);
    set_alloc_limit(SIZE_MAX);
  }
  std::string base(const std::string& name = "ITEMS") { return (tmp_.path() / name).string(); }
  int open_items(int flags = 33, const std::string& name = "ITEMS") {
    if (init_file("", nullptr, nullptr, 1)) return -100;
    return open_file(base(name).c_str(), item::kLength, keys_.data(), fields_.data(), flags, 1);
  }
  qv::testing::TempDir tmp_;
  std::array<field_definition, 4> fields_ = item_fields();
  std::array<key_definition, 3> keys_ = item_keys();
};

// The POSIX file layer with faults on demand: a write or read to a file whose name ends with
// `suffix` fails (or comes up short) once its countdown reaches zero.
class FaultEnv : public PosixEnv {
 public:
  struct rule {
    std::string suffix;
    int countdown = -1;  // operations to let through before failing; -1 never
    bool shorten = false;  // come up short instead of failing
    bool sticky = false;   // keep failing after the first
  };

 private:
  struct state {
    rule write_rule, read_rule;
    bool fail_close = false;
    int writes_seen = 0;
  };
  std::shared_ptr<state> state_ = std::make_shared<state>();

 public:
  // The rules live apart, shared with every file opened here, so that a file may still be
  // closed once the env is gone.
  rule& write_rule = state_->write_rule;
  rule& read_rule = state_->read_rule;
  bool& fail_close = state_->fail_close;
  int& writes_seen = state_->writes_seen;

  std::unique_ptr<File> open(const fs::path& p) override { return wrap(PosixEnv::open(p), p); }
  std::unique_ptr<File> create(const fs::path& p) override { return wrap(PosixEnv::create(p), p); }

 private:
  class FaultFile : public File {
   public:
    FaultFile(std::unique_ptr<File> f, std::shared_ptr<state> e, std::string name)
        : f_(std::move(f)), e_(std::move(e)), name_(std::move(name)) {}
    std::int64_t read_at(std::int64_t off, std::uint8_t* b, std::size_t n) override {
      if (trips(e_->read_rule)) return e_->read_rule.shorten ? f_->read_at(off, b, n / 2) : -1;
      return f_->read_at(off, b, n);
    }
    std::int64_t write_at(std::int64_t off, const std::uint8_t* b, std::size_t n) override {
      ++e_->writes_seen;
      if (trips(e_->write_rule)) return e_->write_rule.shorten ? f_->write_at(off, b, n / 2) : -1;
      return f_->write_at(off, b, n);
    }
    std::int64_t size() override { return f_->size(); }
    bool truncate(std::int64_t l) override { return f_->truncate(l); }
    bool close() override {
      bool ok = f_->close();
      return ok && !e_->fail_close;
    }

   private:
    bool trips(rule& r) {
      if (r.countdown < 0 || r.suffix.empty() || name_.size() < r.suffix.size() ||
          name_.compare(name_.size() - r.suffix.size(), r.suffix.size(), r.suffix) != 0)
        return false;
      if (r.countdown > 0) {
        --r.countdown;
        return false;
      }
      if (!r.sticky) r.countdown = -1;
      return true;
    }
    std::unique_ptr<File> f_;
    std::shared_ptr<state> e_;
    std::string name_;
  };
  std::unique_ptr<File> wrap(std::unique_ptr<File> f, const fs::path& p) {
    if (!f) return f;
    return std::make_unique<FaultFile>(std::move(f), state_, p.filename().string());
  }
};

}  // namespace qv::db::testing
