// ZMODEM throughput of the transfer engine: sender and receiver on two serial kit ports,
// the ports on ptys joined by the line simulator, which holds each direction to 9600 or
// 115200 baud (on a clean line, and with 1 flipped bit in 100,000 bytes each way) or passes
// the bytes unthrottled.
//
// For each line and data set it prints the bytes per second, the efficiency (payload bytes /
// (time x baud / 10)), and beside it the limit that escaping and framing leave for exactly that
// data: payload bytes / the bytes the conversation needs at the line rate when nothing goes
// wrong. Those are the bytes the sender puts on the line (headers, escaped subpackets, their
// CRCs and XONs) and the receiver's answers that the sender must wait for before it can go on
// (ZRPOS after each ZFILE, ZACK after each file's last subpacket, ZRINIT after each ZEOF, ZFIN
// at the end), each counted up to its CRC, after which the sender goes on. For a 1 MiB file
// the answers are 0.01% of the bytes; for 1 KiB files they are one part in twenty. "of limit"
// is the efficiency over the limit; the targets are 95% on a clean line and 85% with errors.
// Unthrottled, the target is 30 MB/s for the 1 MiB sets; the 100 small files are bound by the
// answers each file waits for, not by the line, and are shown without a target.
//
// A clean row is the best of its runs; a row with errors is the mean over three fault seeds
// (one in --quick), as one seed puts its few faults in one set of places. "faults" counts the
// bytes the line damaged, over all the runs of the row.
//
//   zm_bench              the full run: 1 MiB sets on every line (about 20 minutes, most of
//                         it at 9600 baud; the throttled runs go side by side, as they wait
//                         on the line and not on the processor)
//   zm_bench --quick      small sets, seconds
//   zm_bench --line N     only the lines of N baud (0: unthrottled); may be repeated
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "link/serial_channel.h"
#include "link/zm_frames.h"
#include "link/zmodem.h"
#include "platform/serial/serial_port.h"
#include "tools/linesim/sim_thread.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct DataSet {
  std::string name;
  std::vector<Bytes> files;
  std::size_t payload() const {
    std::size_t n = 0;
    for (const auto& f : files) n += f.size();
    return n;
  }
};

Bytes RandomBytes(std::size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Text as a store's files hold it: words, digits and CR LF line ends.
Bytes Text(std::size_t n, std::mt19937& rng) {
  static const char* words[] = {"store", "total", "sales", "item", "qty", "price", "ref", "TAX", "date", "0.00"};
  Bytes b;
  while (b.size() < n) {
    int k = 3 + static_cast<int>(rng() % 8);
    for (int i = 0; i < k; ++i) {
      std::string w = words[rng() % 10];
      if (rng() % 3 == 0) w = std::to_string(rng() % 100000);
      b.insert(b.end(), w.begin(), w.end());
      b.push_back(i + 1 < k ? ' ' : '\r');
    }
    b.push_back('\n');
  }
  b.resize(n);
  return b;
}

std::vector<DataSet> Sets(std::size_t big, int small_files) {
  std::mt19937 rng(2024);
  std::vector<DataSet> sets;
  sets.push_back({"random " + std::to_string(big / 1024) + " KiB", {RandomBytes(big, rng)}});
  sets.push_back({"text " + std::to_string(big / 1024) + " KiB", {Text(big, rng)}});
  DataSet many{std::to_string(small_files) + " files of 1 KiB", {}};
  for (int i = 0; i < small_files; ++i) many.files.push_back(RandomBytes(1024, rng));
  sets.push_back(many);
  return sets;
}

// The bytes the sender puts on the line for this data when nothing goes wrong.
std::size_t WireBytes(const DataSet& set) {
  using namespace qv;
  std::size_t n = EncodeHexHeader(ZRQINIT, {}).size;
  int index = 0;
  for (const auto& f : set.files) {
    std::string info = "f" + std::to_string(index++);
    info += '\0';
    info += std::to_string(f.size());
    info += '\0';
    n += EncodeBinaryHeader(ZFILE, {}, true).size +
         EncodeSubpacket(const_byte_span(reinterpret_cast<const std::uint8_t*>(info.data()), info.size()), ZCRCW, true).size;
    n += EncodeBinaryHeader(ZDATA, PositionData(0), true).size;
    for (std::size_t at = 0; at < f.size(); at += kXferBufferSize) {
      std::size_t len = std::min<std::size_t>(kXferBufferSize, f.size() - at);
      n += EncodeSubpacket(const_byte_span(f.data() + at, len), at + len >= f.size() ? ZCRCW : ZCRCG, true).size;
    }
    n += EncodeBinaryHeader(ZEOF, PositionData(static_cast<std::int32_t>(f.size())), true).size;
  }
  return n + EncodeHexHeader(ZFIN, {}).size + 2;
}

// The receiver's answers the sender waits for, each up to its CRC (pads, ZDLE, form letter, and
// the type, four data bytes and CRC as hex pairs). The two that answer a ZCRCW subpacket start
// while its XON still travels, so one byte of each is counted already.
std::size_t AnswerBytes(const DataSet& set) {
  constexpr std::size_t hex_header_to_crc = 4 + 7 * 2;
  return set.files.size() * (3 * hex_header_to_crc - 2) + hex_header_to_crc;
}

struct Line {
  std::int32_t baud;  // 0: unthrottled
  double flips;       // chance per byte of a flipped bit, each way
  std::size_t big;
  int small_files;
  int runs;           // clean: the best of these is shown; with errors: one per seed, the mean
};

struct Result {
  bool ok = false;
  double seconds = 0;
  std::size_t faults = 0;
};

Result RunOnce(const DataSet& set, const Line& line, std::uint64_t seed, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "dst");
  std::string names;
  for (std::size_t i = 0; i < set.files.size(); ++i) {
    fs::path p = dir / "src" / ("f" + std::to_string(i));
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(set.files[i].data()), static_cast<std::streamsize>(set.files[i].size()));
    names += p.string() + " ";
  }
  qv::linesim::LineConfig config;
  config.baud = line.baud;
  config.keep_data = false;
  config.faults.flip_rate = line.flips;
  config.faults.seed = seed;
  Result r;
  qv::linesim::SimulatorThread sim(dir, config);
  if (!sim.sim().add_port("a") || !sim.sim().add_port("b") || !sim.sim().add_cable("a", "b")) return r;
  const fs::path device_a = sim.sim().device("a"), device_b = sim.sim().device("b");
  sim.start();
  qv::serial::LineSettings settings{line.baud > 0 ? line.baud : 115200, 'N', 8, 1};
  auto pa = qv::serial::OpenDevicePort(device_a.string(), 0, settings);
  auto pb = qv::serial::OpenDevicePort(device_b.string(), 1, settings);
  if (pa->last_status() != 0 || pb->last_status() != 0) return r;
  pa->SetXonXoff(1);
  pb->SetXonXoff(1);
  qv::SerialChannel a(*pa), b(*pb);
  std::int16_t rx = 1;
  auto start = std::chrono::steady_clock::now();
  std::thread receiver([&] { rx = qv::ZmodemReceive(b, nullptr, nullptr, qv::kEscape, dir / "dst"); });
  qv::TransferTally tally;
  std::int16_t tx = qv::ZmodemSend(a, names, nullptr, nullptr, qv::kEscape, &tally);
  receiver.join();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.ok = tx == 0 && rx == 0 && tally.files_done == static_cast<int>(set.files.size());
  for (std::size_t i = 0; r.ok && i < set.files.size(); ++i) {
    std::ifstream in(dir / "dst" / ("f" + std::to_string(i)), std::ios::binary);
    r.ok = Bytes(std::istreambuf_iterator<char>(in), {}) == set.files[i];
  }
  pa->Close();
  pb->Close();
  sim.stop();
  for (const char* port : {"a", "b"})
    for (const auto& e : sim.sim().log().events(port))
      if (e.find(" at ") != std::string::npos) ++r.faults;
  return r;
}

// The row's result: the best clean run, or the mean time over the seeds of a line with
// errors. The seeds of a throttled line run side by side.
Result RowResult(const DataSet& set, const Line& line, const fs::path& dir) {
  std::vector<Result> runs;
  if (line.flips > 0 && line.baud > 0) {
    std::vector<std::future<Result>> seeds;
    for (int i = 0; i < line.runs; ++i)
      seeds.push_back(std::async(std::launch::async, [&set, &line, i, dir] {
        return RunOnce(set, line, 77 + static_cast<std::uint64_t>(i), dir / std::to_string(i));
      }));
    for (auto& f : seeds) runs.push_back(f.get());
  } else {
    for (int i = 0; i < line.runs; ++i) runs.push_back(RunOnce(set, line, 77 + static_cast<std::uint64_t>(i), dir));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  Result row;
  for (const Result& r : runs) row.faults += r.faults;
  if (line.flips > 0) {
    row.ok = true;
    for (const Result& r : runs) {
      row.ok &= r.ok;
      row.seconds += r.seconds / static_cast<double>(runs.size());
    }
  } else {
    for (const Result& r : runs)
      if (r.ok && (!row.ok || r.seconds < row.seconds)) row = Result{true, r.seconds, row.faults};
  }
  return row;
}

// Prints one row; false when it misses its target.
bool Report(const DataSet& set, const Line& line, const Result& best) {
  double payload = static_cast<double>(set.payload());
  double rate = best.seconds > 0 ? payload / best.seconds : 0;
  std::string line_name = line.baud > 0 ? std::to_string(line.baud) : "pty";
  std::string errors = line.flips > 0 ? "1e-5" : "none";
  bool met;
  if (line.baud > 0) {
    double eff = rate / (line.baud / 10.0);
    double limit = payload / static_cast<double>(WireBytes(set) + AnswerBytes(set));
    double of_limit = eff / limit;
    met = best.ok && of_limit >= (line.flips > 0 ? 0.85 : 0.95);
    std::printf("%-7s %-6s %-20s %10.0f %9.1f%% %7.1f%% %8.1f%% %6zu %4s %s\n", line_name.c_str(), errors.c_str(),
                set.name.c_str(), rate, 100 * eff, 100 * limit, 100 * of_limit, best.faults, best.ok ? "yes" : "NO",
                met ? "" : "(below target)");
  } else {
    bool bulk = set.files.size() == 1;
    met = best.ok && (!bulk || rate >= 30e6);
    std::printf("%-7s %-6s %-20s %10.0f %10s %8s %9s %6zu %4s %s\n", line_name.c_str(), errors.c_str(),
                set.name.c_str(), rate, "-", "-", "-", best.faults, best.ok ? "yes" : "NO",
                met ? "" : (best.ok ? "(below 30 MB/s)" : ""));
  }
  std::fflush(stdout);
  return met;
}

constexpr char kUsage[] =
    "usage: zm_bench [--quick] [--line BAUD]...\n"
    "  ZMODEM throughput over the line simulator, beside the limit that framing leaves.\n"
    "  --quick      small data sets (under a minute) instead of the full run (about 20 minutes)\n"
    "  --line BAUD  only the lines of BAUD (9600, 115200, or 0 for unthrottled); may be repeated\n";

}  // namespace

int main(int argc, char** argv) {
  qv::CommandLine cl(argc, argv, "zm_bench", kUsage);
  bool quick = false;
  std::vector<std::int32_t> only;
  while (cl.next()) {
    if (cl.is("--quick")) quick = true;
    else if (cl.is("--line")) only.push_back(static_cast<std::int32_t>(cl.number(0, 10'000'000)));
    else cl.unknown();
  }
  std::vector<Line> lines;
  if (quick) {
    lines = {{9600, 0, 2048, 3, 1}, {115200, 0, 32768, 16, 1}, {115200, 1e-5, 32768, 16, 1}, {0, 0, 1 << 20, 100, 3}};
  } else {
    lines = {{9600, 0, 1 << 20, 100, 1},   {9600, 1e-5, 1 << 20, 100, 3}, {115200, 0, 1 << 20, 100, 1},
             {115200, 1e-5, 1 << 20, 100, 3}, {0, 0, 1 << 20, 100, 5}};
  }
  if (!only.empty())
    std::erase_if(lines, [&](const Line& l) { return std::find(only.begin(), only.end(), l.baud) == only.end(); });

  fs::path base = fs::temp_directory_path() / ("qv_zm_bench_" + std::to_string(::getpid()));
  std::printf("%-7s %-6s %-20s %10s %10s %8s %9s %6s %4s\n", "line", "errors", "data", "bytes/s", "efficiency",
              "limit", "of limit", "faults", "ok");
  // Throttled runs side by side, then the unthrottled ones one at a time.
  struct Job {
    const Line* line;
    DataSet set;
    std::future<Result> result;
  };
  std::vector<Job> jobs;
  int n = 0;
  for (const auto& line : lines)
    for (auto& set : Sets(line.big, line.small_files)) jobs.push_back({&line, std::move(set), {}});
  for (auto& job : jobs) {
    fs::path dir = base / std::to_string(n++);
    if (job.line->baud > 0)
      job.result = std::async(std::launch::async, [&job, dir] { return RowResult(job.set, *job.line, dir); });
  }
  bool all_met = true;
  for (auto& job : jobs) {
    Result r = job.line->baud > 0 ? job.result.get() : RowResult(job.set, *job.line, base / "pty");
    all_met &= Report(job.set, *job.line, r);
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  return all_met ? 0 : 1;
}
