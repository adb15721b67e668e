// The line status block: how the line simulator tells a port what a pty cannot carry.
//
// A pseudo-terminal has no modem lines and no wire. When the simulator serves a port on the
// device path P (the path the program opens, such as the value of QV_COM1), it keeps a
// 64-byte file P + ".lines" mapped into memory and updates it as the line changes; the
// serial kit maps the same file read-only. It lives only while the simulator runs, on one
// machine, so its words are native-endian and are read and written as lock-free atomics:
//
//   offset  size  field
//   0       4     magic "QVLN"
//   4       4     version, 1
//   8       4     carrier: 1 while carrier detect is high at the port, 0 while it is low
//   12      4     paced: 1 when the line takes the port's bytes at a baud rate, else 0
//   16      8     taken: bytes the line has taken from the port (put on the wire, or consumed
//                 by the port's modem), counted since the simulator started
//   24      40    reserved, zero
//
// The kit counts the bytes it has written since it opened the port; written minus the growth
// of `taken` is what still waits beyond the wire, which the kit keeps within its transmit
// buffer on a paced line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::serial {

inline constexpr std::size_t line_status_size = 64;

// The status file that belongs to a device path.
std::string line_status_path(const std::string& device_path);

struct LineStatus {
  bool carrier = true;
  bool paced = false;
  std::uint64_t taken = 0;
};

// The simulator's side: creates (or truncates) the file and keeps it mapped read-write.
class LineStatusWriter {
 public:
  // Creates the file at `path` with the given start values; null on failure.
  static std::unique_ptr<LineStatusWriter> create(const std::filesystem::path& path,
                                                  const LineStatus& initial);
  ~LineStatusWriter();
  LineStatusWriter(const LineStatusWriter&) = delete;
  LineStatusWriter& operator=(const LineStatusWriter&) = delete;

  void set_carrier(bool on);
  void set_paced(bool on);
  void add_taken(std::uint64_t n);
  LineStatus read() const;

 private:
  struct Mapping {
    std::uint8_t* map;
  };

 public:
  explicit LineStatusWriter(Mapping m) : map_(m.map) {}

 private:
  std::uint8_t* map_;
};

// The kit's side: maps the file read-only.
class LineStatusReader {
 public:
  // Null when there is no valid status file at `path`.
  static std::unique_ptr<LineStatusReader> open(const std::filesystem::path& path);
  ~LineStatusReader();
  LineStatusReader(const LineStatusReader&) = delete;
  LineStatusReader& operator=(const LineStatusReader&) = delete;

  LineStatus read() const;

 private:
  struct Mapping {
    const std::uint8_t* map;
  };

 public:
  explicit LineStatusReader(Mapping m) : map_(m.map) {}

 private:
  const std::uint8_t* map_;
};

}  // namespace qv::serial
