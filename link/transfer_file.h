// The file of one transfer. A file being sent is read at the position the receiver asks for;
// a file being received is written to a hidden temporary name beside its final name and
// renamed onto it only when it is whole, so a failed or cancelled receive never leaves a
// partial file in place of the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace qv {

class TransferFile {
 public:
  TransferFile() = default;
  ~TransferFile();
  TransferFile(const TransferFile&) = delete;
  TransferFile& operator=(const TransferFile&) = delete;

  // Opens an existing file for reading. False when it cannot be opened or is not a regular
  // file; its size is then 0.
  bool OpenForReading(const std::filesystem::path& path);
  // Opens a new temporary file beside `final_path` for the received data.
  bool CreateFor(const std::filesystem::path& final_path);

  bool is_open() const { return fd_ >= 0; }
  std::int64_t size() const { return size_; }

  // Reads up to out.size() bytes at `position`; the count read, 0 at the end, -1 on failure.
  // A file being sent is read ahead in large blocks, so a subpacket costs no system call.
  std::int64_t ReadAt(std::int64_t position, byte_span out);
  // Writes all of `bytes` at `position`; false on failure.
  bool WriteAt(std::int64_t position, const_byte_span bytes);

  // Received file: closes it and renames it onto its final name. False when that fails (the
  // temporary file is then removed).
  bool Commit();
  // Closes the file; a received file that was not committed is removed.
  void Close();

 private:
  std::int64_t ReadDirect(std::int64_t position, byte_span out);

  int fd_ = -1;
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> ahead_;  // bytes read ahead from ahead_at_
  std::int64_t ahead_at_ = 0;
  std::filesystem::path temp_path_;   // set while a received file is not committed
  std::filesystem::path final_path_;
};

// A name without its path or drive: what follows the last "\", "/" or ":". Names from the
// other end may come from a system that writes paths with "/".
std::string_view StripPath(std::string_view name);

}  // namespace qv
