#include "link/serial_channel.h"

#include "link/sec_timer.h"

#include <chrono>
#include <thread>

namespace qv {

// The port goes on sending what is queued (and taking what comes) while the engine waits, as
// the kit's interrupt handler would.
void SerialChannel::WaitTicks(int n) {
  wait_ticks(clock_, static_cast<std::int16_t>(n), [this] { port_.TxUsed(); });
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
