// What DIR lists: the entries of a folder of drive C: that a DOS name picks, as DOS does it.
// The argument is a folder ("SUB"), a name with wildcards in its last element ("*.BIN",
// "SUB\*.BIN", "REPORT.?"), or a file's name; a last element without an extension stands
// for any extension ("README" picks README.TXT), and an empty one for every entry. Host
// entries whose names DOS cannot reach (not 8.3) are left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::pc {
class DosDrive;
}

namespace qv::pcshell {

struct DirEntry {
  std::string base, ext;  // upper case, as DOS shows them
  bool folder = false;
  std::uintmax_t size = 0;
};

struct DirListing {
  std::string error;   // a DOS message ("File not found", "Path not found"), or empty
  std::string folder;  // "C:\SUB"
  std::vector<DirEntry> entries;  // in name order, folders among the files
};

DirListing list_dir(const pc::DosDrive& drive, std::string_view arg);

// DOS's wildcard match of one 8.3 name: "*" fills the rest of its part (name or extension)
// with "?", and "?" takes any one character or none at the end of a part.
bool dos_name_matches(std::string_view pattern, std::string_view name);

}  // namespace qv::pcshell
