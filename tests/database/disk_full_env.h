// A file layer on a disk that holds only so many more bytes: a write that would make the files
// grow past the room left writes what fits and comes up short, and with no room at all it
// fails, as on a full disk. Overwriting bytes a file already has always succeeds. No
// GoogleTest here: db_crash uses it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "database/env.h"

namespace qv::db::testing {

class DiskFullEnv : public PosixEnv {
  // Shared with every file opened here, so that a file may still be closed once the env is
  // gone.
  std::shared_ptr<std::int64_t> room_ = std::make_shared<std::int64_t>(-1);

 public:
  // Bytes all files together may still grow by; negative: no limit. Shrinking a file gives
  // its bytes back.
  std::int64_t& room = *room_;

  std::unique_ptr<File> open(const std::filesystem::path& p) override { return wrap(PosixEnv::open(p)); }
  std::unique_ptr<File> create(const std::filesystem::path& p) override { return wrap(PosixEnv::create(p)); }

 private:
  class RoomFile : public File {
   public:
    RoomFile(std::unique_ptr<File> f, std::shared_ptr<std::int64_t> room) : f_(std::move(f)), room_(std::move(room)) {}
    std::int64_t read_at(std::int64_t off, std::uint8_t* b, std::size_t n) override { return f_->read_at(off, b, n); }
    std::int64_t write_at(std::int64_t off, const std::uint8_t* b, std::size_t n) override {
      const std::int64_t size = f_->size();
      const std::int64_t end = off + static_cast<std::int64_t>(n);
      if (*room_ < 0 || size < 0 || end <= size) return f_->write_at(off, b, n);
      const std::int64_t fits = std::min<std::int64_t>(static_cast<std::int64_t>(n), size + *room_ - off);
      if (fits <= 0) return -1;
      const std::int64_t r = f_->write_at(off, b, static_cast<std::size_t>(fits));
      if (r > 0) *room_ -= std::max<std::int64_t>(0, off + r - size);
      return r;
    }
    std::int64_t size() override { return f_->size(); }
    bool truncate(std::int64_t length) override {
      const std::int64_t size = f_->size();
      if (!f_->truncate(length)) return false;
      if (*room_ >= 0 && size >= 0) *room_ = std::max<std::int64_t>(0, *room_ + size - length);
      return true;
    }
    bool close() override { return f_->close(); }
    bool mapped() const override { return f_->mapped(); }
    void prefetch(std::int64_t off, std::size_t n) override { f_->prefetch(off, n); }

   private:
    std::unique_ptr<File> f_;
    std::shared_ptr<std::int64_t> room_;
  };

  std::unique_ptr<File> wrap(std::unique_ptr<File> f) {
    if (!f) return f;
    return std::make_unique<RoomFile>(std::move(f), room_);
  }
};

}  // namespace qv::db::testing
