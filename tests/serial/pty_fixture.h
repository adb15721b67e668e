// A pty whose master end the test speaks through, with the port's status block beside it
// when a test needs carrier or wire pacing.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/serial/line_status.h"
#include "platform/serial/pty.h"
#include "platform/serial/serial_port.h"
#include "tests/support/temp_dir.h"

namespace qv::serial::testing {

// What the master end `fd` reads until `want` bytes have come, or nothing has for `wait_ms`.
inline std::string read_master(int fd, std::size_t want, int wait_ms = 2000) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) break;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pty_ = PtyPair::create();
    ASSERT_NE(pty_, nullptr);
    // The port opens a link to the slave, so its status block can sit beside the link.
    path_ = (dir_ / "com1").string();
    ASSERT_EQ(::symlink(pty_->slave_path().c_str(), path_.c_str()), 0);
  }

  // Adds the status block a simulated line keeps beside the device.
  LineStatusWriter& add_line_status(const LineStatus& initial) {
    lines_ = LineStatusWriter::create(line_status_path(path_), initial);
    EXPECT_NE(lines_, nullptr);
    return *lines_;
  }

  std::unique_ptr<SerialPort> open_port(const LineSettings& s = {9600, 'N', 8, 1}) {
    return OpenDevicePort(path_, 0, s, clock_);
  }

  void peer_send(std::string_view bytes) {
    ASSERT_EQ(::write(pty_->master(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  // Everything the port has sent so far, waiting a little for the last of it.
  std::string peer_receive(std::size_t want, int wait_ms = 2000) {
    return read_master(pty_->master(), want, wait_ms);
  }

  // Reads until the port holds `n` bytes, so the bytes sent have crossed the pty.
  void wait_received(SerialPort& port, std::int32_t n) {
    for (int i = 0; i < 2000 && port.RxUsed() < n; ++i) ::usleep(1000);
  }

  qv::testing::TempDir dir_;
  std::unique_ptr<PtyPair> pty_;
  std::string path_;
  std::unique_ptr<LineStatusWriter> lines_;
  ManualTickClock clock_{0, 1};
};

}  // namespace qv::serial::testing
