// Drive C: is a host folder. DOS names are resolved here and nowhere else: an optional
// drive letter, "\" or "/" between elements, "." and ".." taken against the current folder,
// each element cut to 8.3 and upper-cased as DOS does, then looked up in the host folder
// without regard to case. A name that would climb above the drive's root, another drive,
// a DOS device name or a character DOS does not allow in names is refused with a DOS
// error, so no name reaches outside the folder.
//
// INT 21h 0Eh (select drive), 19h (current drive), 36h (free space), 3Bh (change folder),
// 47h (current folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc/registers.h"

namespace qv::pc {

class Machine;

struct DosPath {
  std::uint16_t error = 0;          // DOS error code when the name is refused
  std::string dos;                  // the name as DOS sees it: "C:\DIR\FILE.EXT"
  std::filesystem::path host;       // where it lies in the host folder
  bool root = false;                // the drive's root folder itself
};

class DosDrive {
 public:
  explicit DosDrive(Machine& m);

  DosPath resolve(std::string_view name) const;
  // The current folder without drive and leading backslash ("" at the root).
  const std::string& current_folder() const { return cwd_; }
  const std::filesystem::path& root() const { return root_; }

  bool serve(Registers& r);

 private:
  Machine& m_;
  std::filesystem::path root_;
  std::string cwd_;  // "DIR\SUB", upper case
};

}  // namespace qv::pc
