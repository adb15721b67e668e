// ZMODEM throughput of the transfer engine: sender and receiver on two serial kit ports, the
// ports on ptys joined by a relay that holds each direction to 9600 or 115200 baud (with and
// without 1 flipped bit in 100,000 bytes) or passes bytes unpaced.
//
// For each line and data set it prints the bytes per second, the efficiency (payload bytes /
// (time x baud / 10)), and beside it the limit: payload bytes / the bytes that escaping and
// framing put on the sender's side of the line for exactly that data. "of limit" is their
// ratio; the targets are 95% on a clean line and 85% with errors, and 30 MB/s unpaced.
//
//   zm_bench            the full run (minutes; at 9600 baud the sets are cut to 64 KiB)
//   zm_bench --quick    small sets, seconds
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_channel.h"
#include "link/transfer_hooks.h"
#include "link/zm_frames.h"
#include "link/zmodem.h"
#include "platform/serial/serial_port.h"
#include "tests/link/pty_relay.h"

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

struct Result {
  bool ok = false;
  double seconds = 0;
  std::uint64_t faults = 0;
};

Result RunOnce(const DataSet& set, std::int32_t baud, double flip_rate, const fs::path& dir) {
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
  qv::testing::RelayOptions options;
  options.baud = baud;
  options.folder = dir;
  options.faults.flip_rate = flip_rate;
  options.faults.seed = 77;
  qv::testing::PtyRelay relay(options);
  Result r;
  if (!relay.ok()) return r;
  qv::serial::LineSettings settings{baud > 0 ? baud : 115200, 'N', 8, 1};
  auto pa = qv::serial::OpenDevicePort(relay.path_a(), 0, settings);
  auto pb = qv::serial::OpenDevicePort(relay.path_b(), 1, settings);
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
  r.faults = relay.faults();
  r.ok = tx == 0 && rx == 0 && tally.files_done == static_cast<int>(set.files.size());
  for (std::size_t i = 0; r.ok && i < set.files.size(); ++i) {
    std::ifstream in(dir / "dst" / ("f" + std::to_string(i)), std::ios::binary);
    r.ok = Bytes(std::istreambuf_iterator<char>(in), {}) == set.files[i];
  }
  pa->Close();
  pb->Close();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  struct Line {
    std::int32_t baud;
    double flips;
    std::size_t big;
    int small_files;
    int runs;
  };
  std::vector<Line> lines;
  if (quick) {
    lines = {{9600, 0, 2048, 3, 1}, {115200, 0, 32768, 16, 1}, {115200, 1e-5, 32768, 16, 1}, {0, 0, 1 << 20, 100, 3}};
  } else {
    lines = {{9600, 0, 65536, 100, 1},       {9600, 1e-5, 65536, 100, 1}, {115200, 0, 1 << 20, 100, 1},
             {115200, 1e-5, 1 << 20, 100, 1}, {0, 0, 1 << 20, 100, 5}};
  }
  fs::path dir = fs::temp_directory_path() / ("qv_zm_bench_" + std::to_string(::getpid()));
  std::printf("%-8s %-7s %-22s %12s %10s %8s %9s %5s %s\n", "line", "errors", "data", "bytes/s", "efficiency",
              "limit", "of limit", "ok", "");
  bool all_met = true;
  for (const auto& line : lines) {
    for (const auto& set : Sets(line.big, line.small_files)) {
      Result best;
      for (int i = 0; i < line.runs; ++i) {
        Result r = RunOnce(set, line.baud, line.flips, dir);
        if (!best.ok || (r.ok && r.seconds < best.seconds)) best = r;
      }
      double payload = static_cast<double>(set.payload());
      double rate = best.seconds > 0 ? payload / best.seconds : 0;
      double limit = payload / static_cast<double>(WireBytes(set));
      std::string line_name = line.baud > 0 ? std::to_string(line.baud) : "pty";
      std::string errors = line.flips > 0 ? "1e-5" : "none";
      if (line.baud > 0) {
        double eff = rate / (line.baud / 10.0);
        double of_limit = eff / limit;
        bool met = best.ok && of_limit >= (line.flips > 0 ? 0.85 : 0.95);
        all_met &= met;
        std::printf("%-8s %-7s %-22s %12.0f %9.1f%% %7.1f%% %8.1f%% %5s %s\n", line_name.c_str(), errors.c_str(),
                    set.name.c_str(), rate, 100 * eff, 100 * limit, 100 * of_limit, best.ok ? "yes" : "NO",
                    met ? "" : "(below target)");
      } else {
        bool met = best.ok && rate >= 30e6;
        all_met &= met;
        std::printf("%-8s %-7s %-22s %12.0f %10s %8s %9s %5s %s\n", line_name.c_str(), errors.c_str(), set.name.c_str(),
                    rate, "-", "-", "-", best.ok ? "yes" : "NO", met ? "" : "(below 30 MB/s)");
      }
      std::fflush(stdout);
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return all_met ? 0 : 1;
}
