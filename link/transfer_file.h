// The file of one transfer. A file being sent is read at the position the receiver asks for.
// A file being received is written to a temporary file in the folder of its final name and
// takes that name only when it is whole (and its caller's check, if any, accepts it), so a
// failed, cancelled or killed receive never leaves a partial file in place of the old one.
//
// On Linux the temporary file has no name at all while it is written: it vanishes with the
// process, however that ends. Where the folder's file system cannot make such a file, it is
// a hidden file ".NAME.PID-N.part" that this process keeps locked; such files left by a
// process that died are removed by the next receive into the same folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace qv {

// A caller's last word on a received file: called with a path from which the whole file can
// be read, before the file takes its name. False leaves the file that has the name as it was.
using ReceiveCheck = std::function<bool(const std::filesystem::path& received)>;

class TransferFile {
 public:
  enum class Outcome { committed, refused, failed };

  TransferFile() = default;
  ~TransferFile();
  TransferFile(const TransferFile&) = delete;
  TransferFile& operator=(const TransferFile&) = delete;

  // Opens an existing file for reading. False when it cannot be opened or is not a regular
  // file; its size is then 0.
  bool OpenForReading(const std::filesystem::path& path);
  // Opens a new temporary file in the folder of `final_path` for the received data.
  bool CreateFor(const std::filesystem::path& final_path);

  bool is_open() const { return fd_ >= 0; }
  std::int64_t size() const { return size_; }
  // The system's error number of the last open, create, write or commit that failed; 0 when
  // none.
  int error() const { return error_; }

  // Reads up to out.size() bytes at `position`; the count read, 0 at the end, -1 on failure.
  // A file being sent is read ahead in large blocks, so a subpacket costs no system call.
  std::int64_t ReadAt(std::int64_t position, byte_span out);
  // Writes all of `bytes` at `position`; false on failure.
  bool WriteAt(std::int64_t position, const_byte_span bytes);

  // Received file: runs `accept` (when given) on the whole file, then gives it its final
  // name, replacing what had it. Refused or failed, the temporary file is removed.
  Outcome Commit(const ReceiveCheck& accept = {});
  // Closes the file; a received file that was not committed is removed.
  void Close();

 private:
  std::int64_t ReadDirect(std::int64_t position, byte_span out);
  bool OpenUnnamed(const std::filesystem::path& dir);
  bool OpenHidden(const std::filesystem::path& dir);
  // The path the whole file can be read from before it has its name.
  std::filesystem::path ReadablePath() const;
  // Gives the written file the name `final_path_`.
  bool Publish();

  int fd_ = -1;
  std::int64_t size_ = 0;
  int error_ = 0;
  std::vector<std::uint8_t> ahead_;  // bytes read ahead from ahead_at_
  std::int64_t ahead_at_ = 0;
  bool receiving_ = false;            // a received file, not yet committed
  std::filesystem::path temp_path_;   // its hidden name, when it has one
  std::filesystem::path final_path_;
};

// A name without its path or drive: what follows the last "\", "/" or ":". Names from the
// other end may come from a system that writes paths with "/".
std::string_view StripPath(std::string_view name);

}  // namespace qv
