// What crossed the simulated lines: the bytes each port sent and received, and the line's
// events (modem commands and replies, rings, carrier changes, faults). Tests read it in
// memory; the simulator program also writes it to a text file, one entry per line:
//
//   <seconds, 6 decimals> <port> <sent|received|event> <text>
//
// where data bytes are written as they are when printable ASCII (20h..7Eh, backslash
// doubled) and as \xHH otherwise, and an event's text is plain words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::linesim {

enum class Traffic : std::uint8_t { sent, received, event };

struct LogEntry {
  std::int64_t t_ns = 0;
  std::string port;
  Traffic kind = Traffic::event;
  std::string data;
};

class TrafficLog {
 public:
  TrafficLog();
  ~TrafficLog();
  TrafficLog(const TrafficLog&) = delete;
  TrafficLog& operator=(const TrafficLog&) = delete;

  // Also writes every entry to `path` (appending); false when it cannot be opened.
  bool write_to(const std::string& path);
  // Whether data entries are kept in memory (events always are).
  void keep_data(bool on) { keep_data_ = on; }

  void sent(std::int64_t t_ns, std::string_view port, std::span<const std::uint8_t> bytes);
  void received(std::int64_t t_ns, std::string_view port, std::span<const std::uint8_t> bytes);
  void event(std::int64_t t_ns, std::string_view port, std::string_view text);

  const std::vector<LogEntry>& entries() const { return entries_; }
  // Every byte the port sent, or received, in order.
  std::string sent_by(std::string_view port) const;
  std::string received_by(std::string_view port) const;
  // The port's events in order.
  std::vector<std::string> events(std::string_view port) const;

  // The text form of bytes in the file.
  static std::string escape(std::span<const std::uint8_t> bytes);

 private:
  void add(std::int64_t t_ns, std::string_view port, Traffic kind, std::string_view data,
           bool keep);
  std::string joined(std::string_view port, Traffic kind) const;

  std::vector<LogEntry> entries_;
  bool keep_data_ = true;
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
};

}  // namespace qv::linesim
