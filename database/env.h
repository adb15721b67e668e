// The engine's file layer. Every byte the engine reads or writes, and every file it looks up,
// creates or deletes, passes through an Env, so that tests can make any step fail or come up
// short on purpose. PosixEnv is the real one; set_env swaps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace qv::db {

class File {
 public:
  virtual ~File() = default;
  // Up to n bytes from offset into buf: the count read (less at the end of the file), or -1.
  virtual std::int64_t read_at(std::int64_t offset, std::uint8_t* buf, std::size_t n) = 0;
  // n bytes from buf at offset: the count written (less when the disk fills), or -1.
  virtual std::int64_t write_at(std::int64_t offset, const std::uint8_t* buf, std::size_t n) = 0;
  // The file's length in bytes, or -1.
  virtual std::int64_t size() = 0;
  virtual bool truncate(std::int64_t length) = 0;
  // Closes the handle; false when the system reports a failure (data possibly not written).
  virtual bool close() = 0;
  // True when the file reads and writes through a memory map of its own, so that a read
  // cache in front of it would only add copies.
  virtual bool mapped() const { return false; }
  // A hint that n bytes at offset will be read soon.
  virtual void prefetch(std::int64_t, std::size_t) {}
  // n bytes from buf at offset, as write_at, unit by unit (units of `unit` bytes counted from
  // offset) from the last to the first when descending, else from the first: a program that
  // dies part way has changed whole units at one end only, and at most one unit in part. The
  // count written, or -1. The default writes each unit through write_at.
  virtual std::int64_t write_units(std::int64_t offset, const std::uint8_t* buf, std::size_t n, std::size_t unit,
                                   bool descending);
};

class Env {
 public:
  virtual ~Env() = default;
  // Opens an existing file for reading and writing; null when it is missing or refused.
  virtual std::unique_ptr<File> open(const std::filesystem::path& path) = 0;
  // Creates a file that does not exist yet (never truncates one that does); null on failure.
  virtual std::unique_ptr<File> create(const std::filesystem::path& path) = 0;
  virtual bool exists(const std::filesystem::path& path) = 0;
  // Deletes a file; true also when there was none.
  virtual bool remove(const std::filesystem::path& path) = 0;
  // Gives a file a new name, replacing a file of that name (in one step, as the system
  // renames); false when it cannot.
  virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // The existing entry whose name matches a DOS-style file name without regard to case.
  virtual std::optional<std::filesystem::path> find(const std::filesystem::path& name);
  // Where a DOS-style file name is found or to be made: find's answer, else the name as given.
  std::filesystem::path resolve(const std::filesystem::path& name) { return find(name).value_or(name); }
};

// The POSIX file layer. A file is mapped shared into memory: bytes that already exist are read
// and overwritten in the map, which puts them into the system's page cache exactly as pwrite
// would (nothing is synced); bytes beyond the end of the file are written with pwrite, so the
// file always has exactly the length written. Where mapping fails, pread and pwrite do all.
class PosixEnv : public Env {
 public:
  std::unique_ptr<File> open(const std::filesystem::path& path) override;
  std::unique_ptr<File> create(const std::filesystem::path& path) override;
  bool exists(const std::filesystem::path& path) override;
  bool remove(const std::filesystem::path& path) override;
  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

// The engine's Env: PosixEnv unless set_env gave another (null restores the POSIX one).
Env& env();
void set_env(Env* e);

}  // namespace qv::db
