// ZMODEM throughput of the transfer engine: sender and receiver on two serial kit ports,
// the ports on ptys joined by the line simulator, which holds each direction to 9600 or
// 115200 baud (on a clean line, and with errors each way) or passes the bytes unthrottled.
//
// For each line and data set it prints the bytes per second, the efficiency (payload bytes /
// (time x baud / 10)), and beside it the limit that escaping and framing leave for exactly that
// data: payload bytes / the bytes the conversation needs at the line rate when nothing goes
// wrong. Those are the bytes the sender puts on the line (headers, escaped subpackets, their
// CRCs and XONs) and the receiver's answers that the sender must wait for before it can go on
// (ZRPOS after each ZFILE, ZACK after each file's last subpacket, ZRINIT after each ZEOF, ZFIN
// at the end), each counted up to its CRC, after which the sender goes on. For a 1 MiB file
// the answers are 0.01% of the bytes; for 1 KiB files they are one part in twenty. "of limit"
// is the efficiency over the limit.
//
// Errors are "1e-5" (one flipped bit in 100,000 bytes) or mixed: flips, bursts of noise and
// dropped bytes together at the given rate per byte (half of it flips, a quarter each bursts
// of 8 bytes and drops). Besides our own sender, rows marked "stream4k" and "stream16k" use a
// sender that streams the way the published protocol allows and reads the receiver's
// position requests only after 4 or 16 KiB more have gone out (tests/link/streaming_sender.h).
//
// Targets: on a clean line 95% of the limit, with 1e-5 errors 85%; the streaming sender at
// 115200 baud 90% with 1e-5 mixed errors and 70% with 1e-4 (our own sender's row at 1e-4 is
// there to compare, without a target); unthrottled, 30 MB/s for the
// 1 MiB sets (the 100 small files are bound by the answers each file waits for, not by the
// line, and are shown without a target). A missed target is a line at the end; the exit code
// says whether every run delivered every file whole.
//
// A clean row is the best of its runs; a row with errors is the mean over three fault seeds
// (one in --quick), as one seed puts its few faults in one set of places. "faults" counts the
// bytes the line damaged, over all the runs of the row.
//
//   zm_bench              the full run: 1 MiB sets on every line (about 25 minutes, most of
//                         it at 9600 baud; the throttled runs go side by side, as they wait
//                         on the line and not on the processor, the mixed-error rows last)
//   zm_bench --quick      small sets, seconds
//   zm_bench --line N     only the lines of N baud: 9600, 115200, or 0 (unthrottled); may be
//                         repeated
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "common/temp_folder.h"
#include "link/serial_channel.h"
#include "link/zm_frames.h"
#include "link/zmodem.h"
#include "tests/link/streaming_sender.h"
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
  if (small_files == 0) return sets;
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
  double errors;      // chance per byte of an error, each way
  bool mixed;         // flips, bursts and drops; else flips alone
  std::size_t big;
  int small_files;    // 0: the bulk sets only
  int runs;           // clean: the best of these is shown; with errors: one per seed, the mean
  int delay_kib = 0;  // the streaming sender's reaction delay; 0: our own sender
  double target = 0;  // of the limit (throttled), or bytes per second for the bulk sets
};

struct Result {
  bool ok = false;     // every run delivered every file whole
  double seconds = 0;
  std::size_t faults = 0;
  std::string why;     // how the runs that were not went wrong
};

void Faults(const Line& line, qv::linesim::FaultPlan& plan) {
  if (!line.mixed) {
    plan.flip_rate = line.errors;
    return;
  }
  plan.flip_rate = line.errors / 2;
  plan.burst_rate = line.errors / 4;
  plan.drop_rate = line.errors / 4;
}

// Taken while a run makes its folders.
std::mutex folders_mu;

Result RunOnce(const DataSet& set, const Line& line, std::uint64_t seed, const fs::path& dir) {
  {
    // Folders are made only while no interrupt is removing the scratch folder, which they
    // would make again.
    std::lock_guard lock(folders_mu);
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "dst");
  }
  std::string names;
  std::vector<fs::path> paths;
  for (std::size_t i = 0; i < set.files.size(); ++i) {
    fs::path p = dir / "src" / ("f" + std::to_string(i));
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(set.files[i].data()), static_cast<std::streamsize>(set.files[i].size()));
    names += p.string() + " ";
    paths.push_back(p);
  }
  qv::linesim::LineConfig config;
  config.baud = line.baud;
  config.keep_data = false;
  Faults(line, config.faults);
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
  bool sent;
  std::string sender_says;
  if (line.delay_kib > 0) {
    qv::testing::StreamingResult s = qv::testing::StreamFiles(a, paths, static_cast<std::size_t>(line.delay_kib) * 1024);
    sent = s.ok && s.files_done == static_cast<int>(set.files.size());
    sender_says = s.ok ? "done" : s.why;
  } else {
    qv::TransferTally tally;
    std::int16_t tx = qv::ZmodemSend(a, names, nullptr, nullptr, qv::kEscape, &tally);
    sent = tx == 0 && tally.files_done == static_cast<int>(set.files.size());
    sender_says = std::to_string(tx);
  }
  receiver.join();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.ok = sent && rx == 0;
  for (std::size_t i = 0; r.ok && i < set.files.size(); ++i) {
    std::ifstream in(dir / "dst" / ("f" + std::to_string(i)), std::ios::binary);
    r.ok = Bytes(std::istreambuf_iterator<char>(in), {}) == set.files[i];
  }
  if (!r.ok)
    r.why = "seed " + std::to_string(seed) + ": receiver " + std::to_string(rx) + ", sender " + sender_says;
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
  if (line.errors > 0 && line.baud > 0) {
    std::vector<std::future<Result>> seeds;
    for (int i = 0; i < line.runs; ++i)
      seeds.push_back(std::async(std::launch::async, [&set, &line, i, dir] {
        return RunOnce(set, line, 77 + static_cast<std::uint64_t>(i), dir / std::to_string(i));
      }));
    for (auto& f : seeds) runs.push_back(f.get());
  } else {
    for (int i = 0; i < line.runs; ++i) runs.push_back(RunOnce(set, line, 77 + static_cast<std::uint64_t>(i), dir));
  }
  {
    std::lock_guard lock(folders_mu);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  Result row;
  row.ok = true;
  for (const Result& r : runs) {
    row.faults += r.faults;
    row.ok &= r.ok;
    if (!r.why.empty()) row.why += (row.why.empty() ? "" : "; ") + r.why;
  }
  if (line.errors > 0) {
    for (const Result& r : runs) row.seconds += r.seconds / static_cast<double>(runs.size());
  } else {
    row.seconds = runs.front().seconds;
    for (const Result& r : runs) row.seconds = std::min(row.seconds, r.seconds);
  }
  return row;
}

std::string ErrorsName(const Line& line) {
  if (line.errors == 0) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%.0e%s", line.errors, line.mixed ? " mix" : "");
  std::string t = text;
  // "1e-05" reads as "1e-5".
  if (auto at = t.find("e-0"); at != std::string::npos) t.erase(at + 2, 1);
  return t;
}

std::string SenderName(const Line& line) {
  return line.delay_kib > 0 ? "stream" + std::to_string(line.delay_kib) + "k" : "ours";
}

// Prints one row; when it misses its target, the summary line for it (else empty).
std::string Report(const DataSet& set, const Line& line, const Result& row) {
  const double payload = static_cast<double>(set.payload());
  const double rate = row.seconds > 0 ? payload / row.seconds : 0;
  const std::string line_name = line.baud > 0 ? std::to_string(line.baud) : "pty";
  const std::string what = line_name + " " + ErrorsName(line) + " " + SenderName(line) + " " + set.name;
  std::string missed;
  char text[160];
  if (line.baud > 0) {
    const double eff = rate / (line.baud / 10.0);
    const double limit = payload / static_cast<double>(WireBytes(set) + AnswerBytes(set));
    const double of_limit = eff / limit;
    if (line.target > 0 && of_limit < line.target) {
      std::snprintf(text, sizeof text, "target missed: %s: %.1f%% of the limit, target %.0f%% (%.1f points short)",
                    what.c_str(), 100 * of_limit, 100 * line.target, 100 * (line.target - of_limit));
      missed = text;
    }
    std::printf("%-7s %-8s %-9s %-20s %10.0f %9.1f%% %7.1f%% %8.1f%% %6zu %4s\n", line_name.c_str(),
                ErrorsName(line).c_str(), SenderName(line).c_str(), set.name.c_str(), rate, 100 * eff, 100 * limit,
                100 * of_limit, row.faults, row.ok ? "yes" : "NO");
  } else {
    if (set.files.size() == 1 && line.target > 0 && rate < line.target) {
      std::snprintf(text, sizeof text, "target missed: %s: %.1f MB/s, target %.0f MB/s", what.c_str(), rate / 1e6,
                    line.target / 1e6);
      missed = text;
    }
    std::printf("%-7s %-8s %-9s %-20s %10.0f %10s %8s %9s %6zu %4s\n", line_name.c_str(), ErrorsName(line).c_str(),
                SenderName(line).c_str(), set.name.c_str(), rate, "-", "-", "-", row.faults, row.ok ? "yes" : "NO");
  }
  if (!row.ok) std::printf("        (%s)\n", row.why.c_str());
  std::fflush(stdout);
  return missed;
}

// Removes `scratch` when an interrupt or termination comes: the signals wait for a thread of
// their own (every thread started later keeps them blocked), which removes the folder in an
// ordinary thread's safety and ends the program.
void RemoveOnInterrupt(const fs::path& scratch) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, scratch] {
    int sig = 0;
    sigwait(&set, &sig);
    folders_mu.lock();  // held to the end: no run makes or removes its folders again
    // Runs still going may add a file while the folder goes: try again until it has gone.
    std::error_code ec;
    for (int i = 0; i < 50 && (fs::remove_all(scratch, ec), fs::exists(scratch)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::_Exit(128 + sig);
  }).detach();
}

constexpr char kUsage[] =
    "usage: zm_bench [--quick] [--line BAUD]...\n"
    "  ZMODEM throughput over the line simulator, beside the limit that framing leaves.\n"
    "  --quick      small data sets (under a minute) instead of the full run (about 25 minutes)\n"
    "  --line BAUD  only the lines of BAUD (9600, 115200, or 0 for unthrottled); may be repeated\n"
    "  Exits 0 when every run delivered every file whole; a missed target is a line at the end.\n";

}  // namespace

int main(int argc, char** argv) {
  qv::CommandLine cl(argc, argv, "zm_bench", kUsage);
  bool quick = false;
  std::vector<std::int32_t> only;
  while (cl.next()) {
    if (cl.is("--quick")) {
      quick = true;
    } else if (cl.is("--line")) {
      const std::string v = cl.value();
      if (v != "9600" && v != "115200" && v != "0") cl.fail("--line takes 9600, 115200 or 0 (unthrottled), not \"" + v + "\"");
      only.push_back(std::stoi(v));
    } else {
      cl.unknown();
    }
  }
  constexpr double clean = 0.95, flips = 0.85;
  std::vector<Line> lines;
  constexpr double stream_light = 0.90, stream_heavy = 0.70;
  constexpr std::size_t mib = 1 << 20;
  if (quick) {
    lines = {{9600, 0, false, 2048, 3, 1, 0, clean},           {115200, 0, false, 32768, 16, 1, 0, clean},
             {115200, 1e-5, false, 32768, 16, 1, 0, flips},    {0, 0, false, mib, 100, 3, 0, 30e6},
             {115200, 1e-4, true, 65536, 0, 1, 4, stream_heavy}};
  } else {
    lines = {{9600, 0, false, mib, 100, 1, 0, clean},          {9600, 1e-5, false, mib, 100, 3, 0, flips},
             {115200, 0, false, mib, 100, 1, 0, clean},        {115200, 1e-5, false, mib, 100, 3, 0, flips},
             {0, 0, false, mib, 100, 5, 0, 30e6},              {115200, 1e-5, true, mib, 0, 3, 4, stream_light},
             {115200, 1e-5, true, mib, 0, 3, 16, stream_light}, {115200, 1e-4, true, mib, 0, 3, 0, 0},
             {115200, 1e-4, true, mib, 0, 3, 4, stream_heavy}, {115200, 1e-4, true, mib, 0, 3, 16, stream_heavy}};
  }
  if (!only.empty())
    std::erase_if(lines, [&](const Line& l) { return std::find(only.begin(), only.end(), l.baud) == only.end(); });

  const auto tmp = qv::temp_folder("zm_bench");
  if (!tmp) return 1;
  const fs::path scratch = *tmp / ("qv_zm_bench_" + std::to_string(::getpid()));
  RemoveOnInterrupt(scratch);
  std::printf("%-7s %-8s %-9s %-20s %10s %10s %8s %9s %6s %4s\n", "line", "errors", "sender", "data", "bytes/s",
              "efficiency", "limit", "of limit", "faults", "ok");
  // Throttled runs side by side, then the unthrottled ones one at a time; the rows with mixed
  // errors after all the others, as their many restarts would slow the rows that wait on
  // every answer (the small files) beside them.
  struct Job {
    const Line* line;
    DataSet set;
    std::future<Result> result;
  };
  std::vector<Job> jobs;
  for (const auto& line : lines)
    for (auto& set : Sets(line.big, line.small_files)) jobs.push_back({&line, std::move(set), {}});
  bool all_whole = true;
  std::vector<std::string> missed;
  int n = 0;
  for (bool mixed : {false, true}) {
    for (auto& job : jobs) {
      fs::path dir = scratch / std::to_string(n++);
      if (job.line->baud > 0 && job.line->mixed == mixed)
        job.result = std::async(std::launch::async, [&job, dir] { return RowResult(job.set, *job.line, dir); });
    }
    for (auto& job : jobs) {
      if (job.line->mixed != mixed) continue;
      Result r = job.line->baud > 0 ? job.result.get() : RowResult(job.set, *job.line, scratch / "pty");
      all_whole &= r.ok;
      if (std::string m = Report(job.set, *job.line, r); !m.empty()) missed.push_back(m);
    }
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  for (const auto& m : missed) std::printf("%s\n", m.c_str());
  if (!all_whole) std::printf("some runs did not deliver every file whole\n");
  return all_whole ? 0 : 1;
}
