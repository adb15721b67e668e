// The keyboard controller's side of port 60h: scan-code bytes from the keyboard wait in a
// queue; one at a time is latched in port 60h and announced with IRQ 1. The next byte is
// latched when IRQ 1 leaves service (the handler's end-of-interrupt), so a handler that
// reads port 60h any number of times before its EOI sees the same byte.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

namespace qv::pc {

class Pic;

class KeyboardController {
 public:
  explicit KeyboardController(Pic& pic) : pic_(pic) {}

  // Bytes as the keyboard sends them (make and break codes, E0h and E1h prefixes).
  void send(std::span<const std::uint8_t> bytes);
  std::uint8_t data() const { return data_; }  // port 60h
  void acknowledge() { ++acknowledges_; }      // the pulse on port 61h bit 7
  void irq_done();                             // IRQ 1 left service
  std::size_t queued() const { return queue_.size() + (outstanding_ ? 1 : 0); }
  std::uint32_t acknowledges() const { return acknowledges_; }

 private:
  void present();

  Pic& pic_;
  std::deque<std::uint8_t> queue_;
  std::uint8_t data_ = 0;
  bool outstanding_ = false;
  std::uint32_t acknowledges_ = 0;
};

}  // namespace qv::pc
