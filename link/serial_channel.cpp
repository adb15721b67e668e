#include "link/serial_channel.h"

#include <algorithm>

#include "link/sec_timer.h"

namespace qv {

// The port goes on sending what is queued (and taking what comes) while the engine waits, as
// the kit's interrupt handler would.
void SerialChannel::WaitTicks(int n) {
  wait_ticks(clock_, static_cast<std::int16_t>(n), [this] { port_.TxUsed(); });
}

void SerialChannel::WaitForRoom(std::size_t wanted) {
  // Half a buffer of room is enough to go on with: the other half keeps a paced line busy
  // meanwhile, and waking for less would cost a system call per few bytes.
  std::size_t want = std::min(wanted, serial::buffer_size / 2);
  port_.WaitWritable(static_cast<std::int32_t>(want), kMsPerTick);
}

}  // namespace qv
