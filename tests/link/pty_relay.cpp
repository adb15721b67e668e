#include "tests/link/pty_relay.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <deque>
#include <vector>

#include "tools/linesim/pacer.h"

namespace qv::testing {

namespace fs = std::filesystem;

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Bytes taken off the sending pty on a paced line before they are due at the other end:
// a wire holds little.
constexpr std::size_t kWireHold = 32;

}  // namespace

PtyRelay::PtyRelay(const RelayOptions& options)
    : options_(options), a_(serial::PtyPair::create()), b_(serial::PtyPair::create()) {
  if (!a_ || !b_) return;
  path_a_ = a_->slave_path();
  path_b_ = b_->slave_path();
  if (options_.baud > 0) {
    // A pty's own folder takes no status blocks: point links at the slaves instead.
    std::error_code ec;
    fs::path la = options_.folder / "com_a", lb = options_.folder / "com_b";
    fs::remove(la, ec);
    fs::remove(lb, ec);
    fs::create_symlink(path_a_, la, ec);
    if (!ec) fs::create_symlink(path_b_, lb, ec);
    if (ec) return;
    path_a_ = la.string();
    path_b_ = lb.string();
    serial::LineStatus initial{true, true, 0};
    status_a_ = serial::LineStatusWriter::create(serial::line_status_path(path_a_), initial);
    status_b_ = serial::LineStatusWriter::create(serial::line_status_path(path_b_), initial);
    if (!status_a_ || !status_b_) return;
  }
  ok_ = true;
  thread_ = std::thread([this] { Run(); });
}

PtyRelay::~PtyRelay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PtyRelay::Run() {
  struct Way {
    int from, to;
    serial::LineStatusWriter* status;
    linesim::Pacer pacer;
    linesim::FaultInjector faults;
    std::deque<std::pair<std::uint8_t, std::int64_t>> wire;  // byte and when it has arrived
    std::vector<std::uint8_t> out;                          // arrived, not yet taken by the reader
  };
  const bool paced = options_.baud > 0;
  Way ways[2] = {
      {a_->master(), b_->master(), status_a_.get(), linesim::Pacer(options_.baud, options_.bits_per_char),
       linesim::FaultInjector(options_.faults, 1), {}, {}},
      {b_->master(), a_->master(), status_b_.get(), linesim::Pacer(options_.baud, options_.bits_per_char),
       linesim::FaultInjector(options_.faults, 2), {}, {}}};
  std::vector<std::uint8_t> buf(65536);
  while (!stop_) {
    std::int64_t now = NowNs();
    std::int64_t next_due = now + 20'000'000;
    pollfd p[4];
    nfds_t n = 0;
    for (Way& w : ways) {
      // Take bytes off the sending side only as fast as the wire carries them, so a slow
      // line holds its writer back.
      bool room = paced ? w.wire.size() < kWireHold : w.out.empty();
      if (room) p[n++] = {w.from, POLLIN, 0};
      if (!w.out.empty()) p[n++] = {w.to, POLLOUT, 0};
      if (!w.wire.empty() && w.wire.front().second < next_due) next_due = w.wire.front().second;
    }
    std::int64_t wait_ns = next_due > now ? next_due - now : 0;
    timespec ts{static_cast<time_t>(wait_ns / 1'000'000'000), static_cast<long>(wait_ns % 1'000'000'000)};
    if (::ppoll(p, n, &ts, nullptr) < 0 && errno != EINTR) return;
    now = NowNs();
    for (Way& w : ways) {
      std::size_t want = paced ? kWireHold - std::min(kWireHold, w.wire.size()) : (w.out.empty() ? buf.size() : 0);
      if (want > 0) {
        ssize_t got = ::read(w.from, buf.data(), want);
        if (got > 0) {
          if (w.status) w.status->add_taken(static_cast<std::uint64_t>(got));
          for (ssize_t i = 0; i < got; ++i) {
            std::uint8_t b = buf[static_cast<std::size_t>(i)];
            linesim::FaultKind kind;
            bool kept = w.faults.apply(b, kind);
            if (kind != linesim::FaultKind::none) ++faults_;
            std::int64_t arrives = paced ? w.pacer.send(w.pacer.start_time(now)) : now;
            if (!paced) {
              if (kept) w.out.push_back(b);
            } else if (kept) {
              w.wire.emplace_back(b, arrives);
            } else {
              w.wire.emplace_back(0, -arrives);  // a lost byte still takes its time on the wire
            }
          }
        }
      }
      while (!w.wire.empty() && std::abs(w.wire.front().second) <= now) {
        if (w.wire.front().second >= 0) w.out.push_back(w.wire.front().first);
        w.wire.pop_front();
      }
      if (!w.out.empty()) {
        ssize_t put = ::write(w.to, w.out.data(), w.out.size());
        if (put > 0) w.out.erase(w.out.begin(), w.out.begin() + put);
      }
    }
  }
}

}  // namespace qv::testing
