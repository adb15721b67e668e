// The 8259 interrupt controller at ports 20h/21h: request, in-service and mask registers for
// IRQ 0-7 (timer 0, keyboard 1), fixed or rotated priority, non-specific and specific
// end-of-interrupt, and reading IRR/ISR through OCW3. An IRQ reaches the processor only when
// no IRQ of equal or higher priority is in service, so a handler that forgets its
// end-of-interrupt silences everything below it, as on the real chip.
#pragma once

#include <cstdint>
#include <functional>

namespace qv::pc {

class Pic {
 public:
  static constexpr std::uint8_t vector_base = 0x08;

  void raise(int irq);
  // The IRQ the processor would take now (it still has to have interrupts enabled), or -1.
  int pending() const;
  // Takes that IRQ into service and returns it.
  int acknowledge();

  std::uint8_t read(std::uint16_t port) const;
  void write(std::uint16_t port, std::uint8_t value);

  std::uint8_t irr() const { return irr_; }
  std::uint8_t isr() const { return isr_; }
  std::uint8_t imr() const { return imr_; }
  // The IRQ with the lowest priority (7 unless rotated).
  int lowest_priority() const { return lowest_; }
  std::uint32_t lost_requests() const { return lost_; }

  // Called after anything that may let an IRQ through (a request, an EOI, a mask change).
  std::function<void()> on_change;
  // Called when an IRQ leaves service.
  std::function<void(int irq)> on_eoi;

 private:
  int priority_rank(int irq) const { return (irq - lowest_ + 7) & 7; }  // 0 = highest
  int highest_in(std::uint8_t bits) const;
  void end_of_interrupt(int irq);

  std::uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
  int lowest_ = 7;
  bool read_isr_ = false;
  std::uint32_t lost_ = 0;
};

}  // namespace qv::pc
