/*
 * Feeds queued bytes to port 60h; send() and irq_done() both go through present().
 */
#include "platform/pc/keyboard_controller.h"

#include "platform/pc/pic.h"

namespace qv::pc {

void KeyboardController::send(std::span<const std::uint8_t> bytes) {
  queue_.insert(queue_.end(), bytes.begin(), bytes.end());
  present();
}

void KeyboardController::present() {
  if (outstanding_ || queue_.empty()) return;
  data_ = queue_.front();
  queue_.pop_front();
  outstanding_ = true;
  // raise() calls on_change synchronously, so the latched byte and the flag must already be set.
  pic_.raise(1);
}

void KeyboardController::irq_done() {
  outstanding_ = false;
  present();
}

}  // namespace qv::pc
