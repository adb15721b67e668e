// DOS file handles on drive C: INT 21h 3Ch (create), 3Dh (open), 3Eh (close), 3Fh (read),
// 40h (write), 41h (delete), 42h (seek), 5Bh (create new). A handle indexes the running
// program's job file table in its PSP, which names an entry of the system file table kept
// here; handles 0-4 are the console (0-2), AUX and PRN. A child inherits its parent's
// handles; a program's handles close when it ends, unless it stays resident.
//
// A disk fault can be injected for tests (write protect, drive not ready): the operation
// then raises INT 24h and acts on its answer: retry runs it again, fail returns 13h + the
// fault code, ignore (offered for reads and writes only) moves nothing, abort ends the
// program.
//
// The disk can also be made to fill up: once a limit on the bytes still free is set, a write
// that would grow files past it writes what fits and reports the shorter count with carry
// clear, as DOS does on a full disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/dos_drive.h"
#include "platform/pc/registers.h"

namespace qv::pc {

class Machine;
class Dos;

struct DiskFault {
  std::uint8_t code = 0;     // INT 24h code: 0 write protect, 2 drive not ready
  bool on_reads = false;     // open and read
  bool on_writes = true;     // create, write, delete
  int times = 1;             // operations that fail before the drive behaves again
};

class DosFiles {
 public:
  static constexpr int system_files = 40;

  DosFiles(Machine& m, Dos& dos);
  ~DosFiles();

  void inject_fault(const DiskFault& f) { fault_ = f; }
  // Bytes that writes may still add to files; nullopt for as much as the host folder holds.
  void set_space_left(std::optional<std::uint64_t> bytes) { space_left_ = bytes; }
  std::optional<std::uint64_t> space_left() const { return space_left_; }
  // For a new program: its job file table gets the parent's open handles.
  void inherit(std::uint16_t parent_psp, std::uint16_t child_psp);
  void close_all(std::uint16_t psp);
  void open_standard(std::uint16_t psp);  // handles 0-4 of the first program
  int open_count() const;                 // system file table entries in use

  bool serve(Registers& r);

 private:
  enum class Kind : std::uint8_t { none, console, aux, printer, file };
  struct OpenFile {
    Kind kind = Kind::none;
    int refs = 0;
    int fd = -1;
    std::uint8_t mode = 0;      // access (0 read, 1 write, 2 both) and the inherit bit 80h
    std::uint32_t position = 0;
    std::string dos_name;
  };

  std::uint32_t job_table(std::uint16_t psp) const;
  std::uint16_t job_table_size(std::uint16_t psp) const;
  bool in_use(std::uint8_t sft) const;          // a job file table entry that names an open file
  int system_file(std::uint16_t handle) const;  // -1 when the handle is not open
  int new_system_file();
  std::uint16_t new_handle(int sft);           // 0xFFFF when the table is full
  void release(int sft);
  // Runs the critical-error dance for an operation about to reach the disk. Returns 0 to go
  // on, or the error to report; `ignored` is set when the answer was ignore.
  std::uint16_t disk_check(bool writing, bool data, bool& ignored);
  void disk_access(bool writing);

  // The file named at DS:DX; the root folder is no file.
  DosPath file_named(const Registers& r) const;
  // A new handle on an opened host file, into AX (or the error).
  void attach(Registers& r, int sft, int fd, std::uint8_t mode, const std::string& dos_name);

  void create(Registers& r, bool exclusive);
  void open(Registers& r);
  void close(Registers& r);
  void read(Registers& r);
  void write(Registers& r);
  void remove(Registers& r);
  void seek(Registers& r);

  Machine& m_;
  Dos& dos_;
  std::vector<OpenFile> sft_;
  DiskFault fault_{0, false, false, 0};
  std::optional<std::uint64_t> space_left_;
};

}  // namespace qv::pc
