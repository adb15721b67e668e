/*
 * Funnels the bytes and events of simulated lines into one private method, add, which writes a
 * text line if a file is open and keeps an entry in memory if told to. sent and received pass
 * keep_data_ as that choice, while event passes true. The readers filter the kept entries by port
 * and kind, so their results follow the order of the calls, not the time stamps. What was added
 * before write_to opened the file is not written to it later.
 */
#include "tools/linesim/traffic_log.h"

namespace qv::linesim {
namespace {

const char* kind_name(Traffic k) {
  switch (k) {
    case Traffic::sent: return "sent";
    case Traffic::received: return "received";
    case Traffic::event: return "event";
  }
  return "event";
}

// This is a view, not a copy: it holds only while the caller's bytes do, which is enough because
// add copies what it keeps.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TrafficLog::TrafficLog() = default;
TrafficLog::~TrafficLog() = default;

bool TrafficLog::write_to(const std::string& path) {
  // The new file is opened before reset closes the earlier one. After a failure file_ is null, and
  // add goes on in memory only.
  file_.reset(std::fopen(path.c_str(), "a"));
  return file_ != nullptr;
}

std::string TrafficLog::escape(std::span<const std::uint8_t> bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    // The backslash is doubled so that it cannot be taken for the start of an \xHH group. The
    // bytes 41h 5Ch 0Dh come out as A\\\x0D.
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b <= 0x7E) {
      out.push_back(static_cast<char>(b));
    } else {
      out += "\\x";
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  return out;
}

void TrafficLog::add(std::int64_t t_ns, std::string_view port, Traffic kind,
                     std::string_view data, bool keep) {
  if (file_) {
    // Event text goes out unescaped, so it must hold no line break if the file is to keep one
    // entry per line. Data is escaped, which also turns a NUL into \x00, so %s does not stop
    // early.
    std::string text = kind == Traffic::event
                           ? std::string(data)
                           : escape({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    // A time of 1,500,250,000 ns prints as 1.500250: one whole second, then the remaining
    // 500,250,000 ns cut to microseconds. The port needs an explicit length because a string_view
    // need not end in a NUL.
    std::fprintf(file_.get(), "%lld.%06lld %.*s %s %s\n",
                 static_cast<long long>(t_ns / 1'000'000'000),
                 static_cast<long long>(t_ns % 1'000'000'000 / 1000),
                 static_cast<int>(port.size()), port.data(), kind_name(kind), text.c_str());
    // Flushing after each entry lets the file be read while the program still runs.
    std::fflush(file_.get());
  }
  if (keep) entries_.push_back({t_ns, std::string(port), kind, std::string(data)});
}

void TrafficLog::sent(std::int64_t t_ns, std::string_view port, std::span<const std::uint8_t> bytes) {
  add(t_ns, port, Traffic::sent, as_text(bytes), keep_data_);
}

void TrafficLog::received(std::int64_t t_ns, std::string_view port,
                          std::span<const std::uint8_t> bytes) {
  add(t_ns, port, Traffic::received, as_text(bytes), keep_data_);
}

void TrafficLog::event(std::int64_t t_ns, std::string_view port, std::string_view text) {
  add(t_ns, port, Traffic::event, text, true);
}

std::string TrafficLog::joined(std::string_view port, Traffic kind) const {
  std::string out;
  for (const auto& e : entries_)
    if (e.kind == kind && e.port == port) out += e.data;
  return out;
}

std::string TrafficLog::sent_by(std::string_view port) const { return joined(port, Traffic::sent); }
std::string TrafficLog::received_by(std::string_view port) const {
  return joined(port, Traffic::received);
}

std::vector<std::string> TrafficLog::events(std::string_view port) const {
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (e.kind == Traffic::event && e.port == port) out.push_back(e.data);
  return out;
}

}  // namespace qv::linesim
