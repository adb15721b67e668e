#include "link/serial_channel.h"

#include <chrono>
#include <thread>

namespace qv {

void SerialChannel::WaitTicks(int n) {
  // The n-th tick boundary from now; the first look at the clock counts.
  std::uint32_t seen = clock_.ticks();
  for (int left = n; left > 0;) {
    clock_.idle();
    std::uint32_t now = clock_.ticks();
    if (now != seen) {
      --left;
      seen = now;
    }
  }
}

void SerialChannel::WaitForRoom() {
  // Room comes back as the device takes what the kit holds; look again often, so a fast line
  // is kept full, but never for longer than a tick and never in a hard spin.
  const std::uint32_t start = clock_.ticks();
  while (port_.TxUsed() >= static_cast<std::int32_t>(serial::buffer_size)) {
    if (clock_.ticks() != start) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace qv
