// Opening and closing screen libraries, the list of open libraries, the directory lookup and
// the lock that guards reads. The file format is described in library_format.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "screenkit/library_file.h"
#include "screenkit/library_format.h"

namespace qv::screenkit {

// The polling program's screen library, in its folder.
inline constexpr const char* program_library = "qvscreen.vvd";

using AttributeTable = std::array<std::uint8_t, attribute_table_size>;

// One entry of the open-library list: a distinct path, with the attribute table chosen when
// the path was first opened. Handles and the objects read through them share the entry; it
// lives while any of them does.
struct OpenLibrary {
  std::string path;
  AttributeTable attributes{};
};

class library {
 public:
  library() = default;
  ~library();
  library(const library&) = delete;
  library& operator=(const library&) = delete;

  const std::string& path() const { return path_; }
  bool read_only() const { return read_only_; }
  bool locked() const { return !lock_dir_.empty(); }
  LibraryFile& file() { return file_; }
  const std::shared_ptr<OpenLibrary>& entry() const { return entry_; }

 private:
  friend std::unique_ptr<library> dl_open(const std::string& path);
  friend int dl_close(std::unique_ptr<library> lib);
  friend int lib_lock(library& lib, int& status);
  friend int lib_unlock(library& lib, int& status);

  std::string path_;
  LibraryFile file_;
  bool read_only_ = false;
  std::string lock_dir_;  // the lock directory as made, while this handle holds it
  std::shared_ptr<OpenLibrary> entry_;
};

// Opens a library; null with kit_error set when it cannot be opened or is not a library.
std::unique_ptr<library> dl_open(const std::string& path);

// Closes the handle's file and lock and drops its use of the open-library entry. 1, or 0
// with kit_error set to the status (5: the file would not close, 14: the lock would not go).
int dl_close(std::unique_ptr<library> lib);

// The open-library entry of exactly this path (case counts), or null.
std::shared_ptr<OpenLibrary> lib_find_open(std::string_view path);

// How many handles and objects use the entry of this path (0 when there is none).
long lib_use_count(std::string_view path);

// Finds a live directory entry whose name equals `name` byte for byte and positions the file
// at its object's first record. False with `status` set otherwise.
bool lib_dir_find(library& lib, std::string_view name, int& status);

// The program-wide switch for the read lock, on at start.
void set_library_locking(bool on);
bool library_locking();

// Keeps the entry for the rest of the run (a window read from the library uses its entry
// as long as the program runs).
void lib_pin(const std::shared_ptr<OpenLibrary>& entry);

// The lock directory's name: the library's path with its extension replaced by ".vv$".
std::string lock_name(std::string_view library_path);

// Takes and releases the lock directory. Nothing is done when locking is off or the library
// is read-only. 1, or 0 with `status` set. Attempts are paced on the kit's tick clock.
int lib_lock(library& lib, int& status);
int lib_unlock(library& lib, int& status);

inline constexpr int lock_attempts = 5;
inline constexpr std::uint32_t lock_pause_ticks = 100;
// A lock older than this is left over from a reader that died: no read holds it this long.
inline constexpr int lock_stale_seconds = 60;

// Reader status -> kit error number.
int lib_error_code(int status);

}  // namespace qv::screenkit
