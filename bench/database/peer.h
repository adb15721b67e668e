// db_bench: what every engine under test offers the workloads, and how each is configured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::bench {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// The records the workloads use, in the polling tables' layouts.
inline constexpr std::size_t kStoreLength = 249;
inline constexpr std::size_t kStoreIdLength = 5;
inline constexpr std::size_t kStoreSerialAt = 188;
inline constexpr std::size_t kStoreSerialLength = 10;
inline constexpr std::size_t kListLength = 9232;
inline constexpr std::size_t kLastPollLength = 103;
inline constexpr std::size_t kLastPollKeyLength = 10;

// When a peer hands its changes to the operating system.
enum class durability {
  // Before each operation returns (its own transaction, written but never synced), so that a
  // program that dies loses no operation that returned: what the record database does with
  // every record, index node, memo block and header word it changes.
  per_operation,
  // At the end of each workload: the peer keeps its changes in memory until a commit or close.
  cached,
};

struct peer_options {
  int cache_mb = 256;
  durability mode = durability::per_operation;
  std::string sqlite_journal = "WAL";  // SQLite's journal mode in the per-operation setting
};

// What a table holds: its records, and a checksum of their bytes in key order.
struct table_sum {
  std::uint64_t count = 0, checksum = 0;
  bool operator==(const table_sum&) const = default;
};
// The checksum of records taken in key order: FNV-1a over all their bytes.
void add_to_sum(table_sum& sum, const std::uint8_t* rec, std::size_t n);

enum table { stores_table = 0, lists_table = 1, last_polls_table = 2 };

class peer {
 public:
  virtual ~peer() = default;
  virtual const char* name() const = 0;
  virtual void open(const fs::path& dir) = 0;  // the three tables in dir (created empty if missing)
  virtual void close() = 0;                     // everything written to the operating system
  virtual void begin() {}                       // the start and end of a workload
  virtual void commit() {}
  virtual void store_add(const bytes& rec) = 0;
  virtual bool store_find(const std::string& id, bytes& out) = 0;
  virtual std::size_t store_scan() = 0;  // records seen in id order
  virtual bool store_delete(const std::string& id) = 0;
  virtual void list_add(const bytes& rec) = 0;
  // False when no file list had the id (where the engine tells without extra work).
  virtual bool list_update(const std::string& id, const bytes& rec) = 0;
  virtual void lp_upsert(const bytes& rec) = 0;
  // What one table of the open folder holds, read in key order.
  virtual table_sum contents(table t) = 0;
};

std::unique_ptr<peer> make_ours();
// Null when the bench was built without that peer.
std::unique_ptr<peer> make_sqlite(const peer_options& options);
std::unique_ptr<peer> make_bdb(const peer_options& options);

// Ends the bench when an engine reports a failure: its figures would mean nothing.
[[noreturn]] void give_up(const char* engine, const char* what, const char* detail);

}  // namespace qv::bench
