/*
 * Filters the keyboard by editing the BIOS key ring after the BIOS has filled it. int09_handler
 * compares the shift flags and the ring's tail with those it noted at the previous keyboard
 * interrupt, to tell whether a key was stored and whether Alt was used alone. int05_handler adds
 * to the ring too, so it notes the new tail in the same state byte.
 */
#include "screenres/keyboard_hooks.h"

#include "platform/pc/bios_data_area.h"
#include "screenres/resident.h"

namespace qv::ksc {

namespace {

namespace bda = pc::bda;

std::uint16_t next_slot(std::uint16_t at) {
  at = static_cast<std::uint16_t>(at + 2);
  return at >= bda::kb_ring_end ? bda::kb_ring_first : at;
}

// Puts a key word at the ring's tail when there is room.
void ring_store(pc::Memory& mem, std::uint16_t key_word) {
  std::uint16_t tail = mem.read16(bda::at(bda::kb_tail));
  std::uint16_t next = next_slot(tail);
  // An equal head and tail mean an empty ring, so one slot stays unused; when just that one is
  // left, the key is dropped.
  if (next == mem.read16(bda::at(bda::kb_head))) return;
  mem.write16(bda::at(tail), key_word);
  mem.write16(bda::at(bda::kb_tail), next);
}

std::uint8_t tail_low(const pc::Memory& mem) { return static_cast<std::uint8_t>(mem.read16(bda::at(bda::kb_tail))); }

}  // namespace

void int05_handler(pc::Machine& m) {
  m.cli();
  const Resident r = Resident::own(m, m.regs().cs);
  ring_store(m.memory(), print_screen_key);
  // Without this, int09_handler would take the stored word for a key typed since its last run.
  r.set_u8(data::last_tail, tail_low(m.memory()));
}

void int09_handler(pc::Machine& m) {
  const Resident r = Resident::own(m, m.regs().cs);
  pc::Memory& mem = m.memory();
  // The BIOS goes first, so that the flags and tail read below already include this key.
  m.chain(mem.read_far(r.at(data::int09_chain.at)));
  m.cli();
  const std::uint8_t flags = mem.read8(bda::at(bda::shift_flags));
  const std::uint8_t last_flags = r.u8(data::last_shift);
  const std::uint8_t last_tail = r.u8(data::last_tail);
  const bool moved = tail_low(mem) != last_tail;
  const bool alt = flags & bda::shift::alt, ctrl = flags & bda::shift::ctrl;
  bool alone = r.u8(data::alt_alone) != 0;
  if (!alone) {
    if (alt && !(last_flags & bda::shift::alt)) {
      alone = true;
    } else if (!alt && ctrl && moved) {
      // The key the BIOS just stored lies at the old tail (ring offsets are below 100h).
      const std::uint32_t key = bda::at(last_tail);
      const std::uint8_t ch = static_cast<std::uint8_t>(mem.read16(key));
      if (ch == 0x03) mem.write16(key, ctrl_c_key);
      // Moving the tail back takes the key out of the ring again.
      if (ch == 0x09) mem.write16(bda::at(bda::kb_tail), last_tail);
    }
  } else if (moved) {
    alone = false;
  } else if (flags != last_flags) {
    // Letting go of Alt completes the tap; a change in another shift key cancels it.
    if (!alt) ring_store(mem, alt_tap_key);
    alone = false;
  }
  r.set_u8(data::alt_alone, alone ? 1 : 0);
  r.set_u8(data::last_shift, flags);
  // Read again, because the tail may have been moved above.
  r.set_u8(data::last_tail, tail_low(mem));
}

void int23_handler(pc::Machine&) {}

}  // namespace qv::ksc
