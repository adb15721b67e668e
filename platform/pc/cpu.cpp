// The processor side of the machine: the stack in memory, INT n through the vector table,
// chaining and far calls into native code, and taking IRQs when interrupts are enabled.
#include "platform/pc/machine.h"

namespace qv::pc {

void Machine::push(std::uint16_t v) {
  regs_.sp = static_cast<std::uint16_t>(regs_.sp - 2);
  memory_.write16(linear(regs_.ss, regs_.sp), v);
}

std::uint16_t Machine::pop() {
  std::uint16_t v = memory_.read16(linear(regs_.ss, regs_.sp));
  regs_.sp = static_cast<std::uint16_t>(regs_.sp + 2);
  return v;
}

void Machine::transfer(FarPtr target, int vector, bool push_flags, bool clear_if) {
  FarPtr entry;
  auto fn = code_.resolve(target, entry);
  if (!fn) throw DeadVectorError(vector, target);
  const std::uint16_t caller_cs = regs_.cs, caller_ip = regs_.ip;
  if (push_flags) push(regs_.flags);
  push(caller_cs);
  push(caller_ip);
  if (clear_if) regs_.flags &= static_cast<std::uint16_t>(~(flags::interrupt | flags::trap));
  regs_.cs = entry.segment;
  regs_.ip = entry.offset;
  (*fn)(*this);
  // The return: the frame must be where the handler found it (it may have moved it, as a
  // service that removes an argument word does, but not lost it).
  std::uint16_t ip = pop(), cs = pop();
  if (ip != caller_ip || cs != caller_cs)
    throw MachineFault("the handler at " + to_string(entry) + " returned without its stack frame");
  if (push_flags) {
    std::uint16_t saved = pop();
    regs_.flags = static_cast<std::uint16_t>((saved & ~flags::status) | (regs_.flags & flags::status));
  }
  regs_.cs = cs;
  regs_.ip = ip;
  if (regs_.interrupts_enabled()) service_interrupts();
}

void Machine::interrupt(std::uint8_t n) { transfer(vector(n), n, true, true); }

void Machine::chain(FarPtr target) { transfer(target, -1, true, false); }

void Machine::call_far(FarPtr target) { transfer(target, -1, false, false); }

Registers Machine::call(std::uint8_t n, const Registers& in) {
  Registers saved = regs_;
  regs_.load_arguments(in);
  interrupt(n);
  Registers out = regs_;
  regs_ = saved;
  return out;
}

void Machine::cli() { regs_.set_flag(flags::interrupt, false); }

void Machine::sti() {
  regs_.set_flag(flags::interrupt, true);
  service_interrupts();
}

FarPtr Machine::bind(FarPtr at, NativeHandler fn) { return code_.bind(at, std::move(fn)); }

void Machine::service_interrupts() {
  // A hardware interrupt is invisible to the code it interrupts: every register comes back.
  while (regs_.interrupts_enabled()) {
    int irq = pic_.acknowledge();
    if (irq < 0) return;
    Registers saved = regs_;
    interrupt(static_cast<std::uint8_t>(Pic::vector_base + irq));
    regs_ = saved;
  }
}

}  // namespace qv::pc
