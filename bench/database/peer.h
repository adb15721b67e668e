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
  // Before each operation returns (its own transaction, written but never synced): what the
  // record database does with every record it writes.
  per_operation,
  // At the end of each workload: the peer keeps its changes in memory until a commit or close.
  cached,
};

struct peer_options {
  int cache_mb = 256;
  durability mode = durability::per_operation;
  std::string sqlite_journal = "WAL";  // SQLite's journal mode in the per-operation setting
};

class peer {
 public:
  virtual ~peer() = default;
  virtual void open(const fs::path& dir) = 0;  // the three tables in dir (created empty if missing)
  virtual void close() = 0;                     // everything written to the operating system
  virtual void begin() {}                       // the start and end of a workload
  virtual void commit() {}
  virtual void store_add(const bytes& rec) = 0;
  virtual bool store_find(const std::string& id, bytes& out) = 0;
  virtual std::size_t store_scan() = 0;  // records seen in id order
  virtual bool store_delete(const std::string& id) = 0;
  virtual void list_add(const bytes& rec) = 0;
  virtual void list_update(const std::string& id, const bytes& rec) = 0;
  virtual void lp_upsert(const bytes& rec) = 0;
};

std::unique_ptr<peer> make_ours();
// Null when the bench was built without that peer.
std::unique_ptr<peer> make_sqlite(const peer_options& options);
std::unique_ptr<peer> make_bdb(const peer_options& options);

// Ends the bench when an engine reports a failure: its figures would mean nothing.
[[noreturn]] void give_up(const char* engine, const char* what, const char* detail);

}  // namespace qv::bench
