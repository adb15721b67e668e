/*
 * Works the keyboard ring by moving its head and tail words in the BIOS data area. Taking a key is
 * a look at the head followed by a step of it; appending fills the tail slot and then steps the
 * tail.
 */
#include "tw/key_ring.h"

#include "platform/pc/bios_data_area.h"

namespace qv::tw {

namespace bda = pc::bda;

namespace {

std::uint16_t next_slot(std::uint16_t at) {
  at = static_cast<std::uint16_t>(at + 2);
  // From the last slot, 003Ch, the step gives 003Eh, which wraps to 001Eh.
  return at >= bda::kb_ring_end ? bda::kb_ring_first : at;
}

std::uint16_t head(const pc::Machine& m) { return m.memory().read16(bda::at(bda::kb_head)); }
std::uint16_t tail(const pc::Machine& m) { return m.memory().read16(bda::at(bda::kb_tail)); }

std::uint16_t translate(std::uint16_t w, std::uint8_t func) {
  const std::uint8_t ch = static_cast<std::uint8_t>(w), scan = static_cast<std::uint8_t>(w >> 8);
  const bool extended = func == 0x10 || func == 0x11;
  // The word 4BE0h reads as 4B00h through function 00h but unchanged through 10h. With scan code 0
  // the character was entered as such and is kept.
  if (scan != 0 && (ch == 0xF0 || (!extended && ch == 0xE0))) return static_cast<std::uint16_t>(w & 0xFF00);
  return w;
}

}  // namespace

bool interrupts_off(pc::Machine& m) {
  // Read before cli() would hide it. Because the earlier state is handed back, pairs can nest: an
  // inner restore leaves interrupts off if the outer caller had them off.
  bool on = m.regs().interrupts_enabled();
  m.cli();
  return on;
}

void restore_interrupts(pc::Machine& m, bool were_on) {
  if (were_on) m.sti();
}

bool ring_empty(const pc::Machine& m) { return head(m) == tail(m); }

// One slot always stays unused, since a ring filled completely would have head equal to tail and
// look empty.
bool bios_keyb_status(const pc::Machine& m) { return next_slot(tail(m)) == head(m); }

void key_stuff(pc::Machine& m, std::uint16_t key_word) {
  bool on = interrupts_off(m);
  if (!bios_keyb_status(m)) {
    std::uint16_t t = tail(m);
    m.memory().write16(bda::at(t), key_word);
    m.memory().write16(bda::at(bda::kb_tail), next_slot(t));
  }
  restore_interrupts(m, on);
}

std::optional<std::uint16_t> key_status_func(const pc::Machine& m, std::uint8_t func) {
  if (ring_empty(m)) return std::nullopt;
  return translate(m.memory().read16(bda::at(head(m))), func);
}

std::optional<std::uint16_t> key_take(pc::Machine& m, std::uint8_t func) {
  auto w = key_status_func(m, func);
  if (w) m.memory().write16(bda::at(bda::kb_head), next_slot(head(m)));
  return w;
}

}  // namespace qv::tw
