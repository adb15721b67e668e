#include "tests/link/pty_relay.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv::testing {

PtyRelay::PtyRelay() : a_(serial::PtyPair::create()), b_(serial::PtyPair::create()) {
  if (ok()) thread_ = std::thread([this] { Run(); });
}

PtyRelay::~PtyRelay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PtyRelay::Run() {
  struct Way {
    int from, to;
    std::vector<unsigned char> pending;
  };
  Way ways[2] = {{a_->master(), b_->master(), {}}, {b_->master(), a_->master(), {}}};
  unsigned char buf[65536];
  while (!stop_) {
    pollfd p[2];
    for (int i = 0; i < 2; ++i) {
      // Read a side only while what it gave has been passed on, so a slow reader holds
      // its writer back as a cable would.
      short ev = ways[i].pending.empty() ? POLLIN : 0;
      p[i] = {ways[i].from, ev, 0};
    }
    pollfd out[2];
    int n = 0;
    for (int i = 0; i < 2; ++i)
      if (!ways[i].pending.empty()) out[n++] = {ways[i].to, POLLOUT, 0};
    pollfd all[4] = {p[0], p[1]};
    for (int i = 0; i < n; ++i) all[2 + i] = out[i];
    if (::poll(all, static_cast<nfds_t>(2 + n), 20) < 0 && errno != EINTR) return;
    for (int i = 0; i < 2; ++i) {
      Way& w = ways[i];
      if (w.pending.empty()) {
        ssize_t got = ::read(w.from, buf, sizeof buf);
        if (got > 0) w.pending.assign(buf, buf + got);
      }
      if (!w.pending.empty()) {
        ssize_t put = ::write(w.to, w.pending.data(), w.pending.size());
        if (put > 0) w.pending.erase(w.pending.begin(), w.pending.begin() + put);
      }
    }
  }
}

}  // namespace qv::testing
