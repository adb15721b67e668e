#include "platform/pc/pic.h"

namespace qv::pc {

void Pic::raise(int irq) {
  std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  if (irr_ & bit) ++lost_;  // the chip latches one request per line
  irr_ |= bit;
  if (on_change) on_change();
}

int Pic::highest_in(std::uint8_t bits) const {
  int best = -1;
  for (int irq = 0; irq < 8; ++irq)
    if ((bits & (1u << irq)) && (best < 0 || priority_rank(irq) < priority_rank(best))) best = irq;
  return best;
}

int Pic::pending() const {
  int want = highest_in(static_cast<std::uint8_t>(irr_ & ~imr_));
  if (want < 0) return -1;
  int busy = highest_in(isr_);
  if (busy >= 0 && priority_rank(busy) <= priority_rank(want)) return -1;
  return want;
}

int Pic::acknowledge() {
  int irq = pending();
  if (irq < 0) return -1;
  irr_ &= static_cast<std::uint8_t>(~(1u << irq));
  isr_ |= static_cast<std::uint8_t>(1u << irq);
  return irq;
}

std::uint8_t Pic::read(std::uint16_t port) const {
  if (port == 0x21) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::end_of_interrupt(int irq) {
  if (irq < 0) return;
  std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  if (!(isr_ & bit)) return;
  isr_ &= static_cast<std::uint8_t>(~bit);
  if (on_eoi) on_eoi(irq);
}

void Pic::write(std::uint16_t port, std::uint8_t value) {
  if (port == 0x21) {
    imr_ = value;
    if (on_change) on_change();
    return;
  }
  if (value & 0x10) return;  // initialisation words: the BIOS set-up stays as it is
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) read_isr_ = (value & 0x01) != 0;
    return;
  }
  // OCW2: bits 7-5 select the command, bits 2-0 the level.
  int level = value & 0x07;
  switch (value & 0xE0) {
    case 0x20:  // non-specific EOI
      end_of_interrupt(highest_in(isr_));
      break;
    case 0x60:  // specific EOI
      end_of_interrupt(level);
      break;
    case 0xA0: {  // rotate on non-specific EOI
      int irq = highest_in(isr_);
      end_of_interrupt(irq);
      if (irq >= 0) lowest_ = irq;
      break;
    }
    case 0xE0:  // rotate on specific EOI
      end_of_interrupt(level);
      lowest_ = level;
      break;
    case 0xC0:  // set priority: this level becomes the lowest
      lowest_ = level;
      break;
    default:
      break;
  }
  if (on_change) on_change();
}

}  // namespace qv::pc
