/*
 * Turns scan codes into key words and hands them to programs through the ring in the BIOS data
 * area. INT 09h reads one byte from the keyboard port, updates the shift flags and passes other
 * key presses to make_key, which puts a translated word at the tail. INT 16h takes or peeks at the
 * head, adapting words to the older or extended functions. Ring and flags live in the machine's
 * memory, so programs can read and change them too, and install must set them up before keys
 * arrive.
 */
#include "platform/pc/bios_keyboard.h"

#include "platform/pc/bios_data_area.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"
#include "platform/pc/scan_codes.h"

namespace qv::pc {

namespace {

// Slots are two bytes: after 3Ch comes 3Eh, the end, which wraps to 1Eh.
std::uint16_t next_slot(std::uint16_t at) {
  at = static_cast<std::uint16_t>(at + 2);
  return at >= bda::kb_ring_end ? bda::kb_ring_first : at;
}

}  // namespace

void BiosKeyboard::install() {
  Memory& mem = m_.memory();
  mem.write16(bda::at(bda::kb_head), bda::kb_ring_first);
  mem.write16(bda::at(bda::kb_tail), bda::kb_ring_first);
  mem.write16(bda::at(bda::kb_start_word), bda::kb_ring_first);
  mem.write16(bda::at(bda::kb_end_word), bda::kb_ring_end);
  mem.write8(bda::at(bda::kb_flags3), 0x10);  // enhanced keyboard
  m_.install_system_vector(0x09, map::bios_segment, map::bios_stub_area, [this](Machine&) { int09(); });
  m_.install_system_vector(0x16, map::bios_segment, map::bios_stub_area, [this](Machine&) { int16(); });
}

bool BiosKeyboard::ring_put(std::uint16_t key_word) {
  Memory& mem = m_.memory();
  std::uint16_t head = mem.read16(bda::at(bda::kb_head));
  std::uint16_t tail = mem.read16(bda::at(bda::kb_tail));
  std::uint16_t next = next_slot(tail);
  // One slot stays free, since head equal to tail means empty. With head 1Eh and tail 3Ch the ring
  // is full, and the new key is dropped with a beep.
  if (next == head) {
    ++dropped_;
    m_.speaker().bios_beep();
    return false;
  }
  mem.write16(bda::at(tail), key_word);
  mem.write16(bda::at(bda::kb_tail), next);
  return true;
}

std::optional<std::uint16_t> BiosKeyboard::ring_peek() const {
  const Memory& mem = m_.memory();
  std::uint16_t head = mem.read16(bda::at(bda::kb_head));
  if (head == mem.read16(bda::at(bda::kb_tail))) return std::nullopt;
  return mem.read16(bda::at(head));
}

std::optional<std::uint16_t> BiosKeyboard::ring_take() {
  auto w = ring_peek();
  if (w) {
    Memory& mem = m_.memory();
    mem.write16(bda::at(bda::kb_head), next_slot(mem.read16(bda::at(bda::kb_head))));
  }
  return w;
}

int BiosKeyboard::ring_count() const {
  const Memory& mem = m_.memory();
  int head = mem.read16(bda::at(bda::kb_head));
  int tail = mem.read16(bda::at(bda::kb_tail));
  int slots = (bda::kb_ring_end - bda::kb_ring_first) / 2;
  // Adding the slot count handles a wrapped tail: head 3Ah and tail 20h give -13 + 16 = 3 keys.
  return ((tail - head) / 2 + slots) % slots;
}

bool BiosKeyboard::ring_full() const {
  const Memory& mem = m_.memory();
  return next_slot(mem.read16(bda::at(bda::kb_tail))) == mem.read16(bda::at(bda::kb_head));
}

void BiosKeyboard::ring_clear() {
  Memory& mem = m_.memory();
  // Moves the head up to the tail; the old words stay in memory but no longer count.
  mem.write16(bda::at(bda::kb_head), mem.read16(bda::at(bda::kb_tail)));
}

std::optional<std::uint16_t> BiosKeyboard::old_view(std::uint16_t w) {
  std::uint8_t sc = static_cast<std::uint8_t>(w >> 8), ch = static_cast<std::uint8_t>(w);
  if (sc == 0) return w;  // a character made with Alt + keypad digits
  if (ch == 0xF0 || sc > 0x84) return std::nullopt;
  // The older functions expect 0 as the character of a grey key, so 4BE0h becomes 4B00h.
  if (ch == 0xE0) return static_cast<std::uint16_t>(w & 0xFF00);
  return w;
}

std::uint16_t BiosKeyboard::extended_view(std::uint16_t w) {
  // F0h beside a scan code is only a marker and becomes 0. With scan code 0 it is a character
  // typed as Alt + 240 and stays.
  if ((w & 0xFF) == 0xF0 && (w >> 8) != 0) return static_cast<std::uint16_t>(w & 0xFF00);
  return w;
}

// --- INT 09h ---------------------------------------------------------------------------

void BiosKeyboard::int09() {
  Memory& mem = m_.memory();
  const std::uint32_t f1 = bda::at(bda::shift_flags), f2 = bda::at(bda::shift_flags2),
                      f3 = bda::at(bda::kb_flags3);
  std::uint8_t b = m_.in(0x60);
  // Tells the interrupt controller that the interrupt is finished. Each way out must call it, or
  // further keyboard interrupts would be held back.
  auto done = [&] { m_.out(0x20, 0x20); };
  std::uint8_t x3 = mem.read8(f3);

  if (b == scan::prefix_e0) {
    mem.write8(f3, static_cast<std::uint8_t>(x3 | 0x02));
    return done();
  }
  if (b == scan::prefix_e1) {
    mem.write8(f3, static_cast<std::uint8_t>(x3 | 0x01));
    return done();
  }
  // 1Dh leaves the flag set and 45h clears it, so both bytes after E1h are swallowed. Masking the
  // top bit treats the release half alike.
  if (x3 & 0x01) {
    // The Pause sequence (E1 1D 45, E1 9D C5): swallowed.
    if ((b & 0x7F) != scan::ctrl) mem.write8(f3, static_cast<std::uint8_t>(x3 & ~0x01));
    return done();
  }
  const bool grey = (x3 & 0x02) != 0;
  // A prefix applies to one byte only, so both marks are cleared before the key is handled.
  x3 = static_cast<std::uint8_t>(x3 & ~0x03);
  mem.write8(f3, x3);
  const bool make = (b & scan::break_bit) == 0;
  const std::uint8_t s = static_cast<std::uint8_t>(b & 0x7F);

  // Shifts the keyboard adds around grey keys carry no meaning of their own.
  if (grey && (s == scan::left_shift || s == scan::right_shift)) return done();

  std::uint8_t x1 = mem.read8(f1), x2 = mem.read8(f2);
  auto set = [](std::uint8_t& v, std::uint8_t bit, bool on) {
    v = static_cast<std::uint8_t>(on ? (v | bit) : (v & ~bit));
  };
  auto store = [&] {
    mem.write8(f1, x1);
    mem.write8(f2, x2);
    mem.write8(f3, x3);
  };

  switch (s) {
    case scan::left_shift:
      set(x1, bda::shift::left_shift, make);
      store();
      return done();
    case scan::right_shift:
      set(x1, bda::shift::right_shift, make);
      store();
      return done();
    case scan::ctrl:
      // The two Ctrl keys are tracked apart, and the common flag stays on while either is down.
      // Alt works the same way below.
      if (grey) set(x3, 0x04, make); else set(x2, 0x01, make);
      set(x1, bda::shift::ctrl, (x3 & 0x04) || (x2 & 0x01));
      store();
      return done();
    case scan::alt: {
      if (grey) set(x3, 0x08, make); else set(x2, 0x02, make);
      bool held = (x3 & 0x08) || (x2 & 0x02);
      set(x1, bda::shift::alt, held);
      store();
      // Releasing the last Alt turns the number built on the keypad into a key with scan code 0. A
      // zero means no number was built, and no key is stored.
      if (!held) {
        std::uint8_t code = mem.read8(bda::at(bda::alt_keypad));
        mem.write8(bda::at(bda::alt_keypad), 0);
        if (code) ring_put(code);
      }
      return done();
    }
    case scan::caps_lock:
    case scan::num_lock:
    case scan::scroll_lock: {
      // Leaves the switch without touching the lock, so that make_key can handle it.
      if (s == scan::scroll_lock && make && (x1 & bda::shift::ctrl)) break;  // Ctrl-Break
      std::uint8_t lock = s == scan::caps_lock ? bda::shift::caps_lock
                          : s == scan::num_lock ? bda::shift::num_lock
                                                : bda::shift::scroll_lock;
      if (make && !(x2 & lock)) x1 ^= lock;  // held keys repeat without toggling again
      set(x2, lock, make);
      store();
      return done();
    }
    default:
      break;
  }
  if (!make) {
    // Insert is the one key here whose release matters: clearing its held bit lets the next press
    // toggle again.
    if (s == scan::insert) {
      set(x2, bda::shift::insert, false);
      store();
    }
    return done();
  }
  make_key(s, grey);
  done();
}

void BiosKeyboard::make_key(std::uint8_t s, bool grey) {
  Memory& mem = m_.memory();
  std::uint8_t x1 = mem.read8(bda::at(bda::shift_flags));
  const bool ctrl = x1 & bda::shift::ctrl, alt = x1 & bda::shift::alt;

  if (s == scan::scroll_lock && ctrl) {  // Ctrl-Break
    // Emptying the ring first makes the 0000h word the next key a program reads, unless the INT
    // 1Bh handler adds some.
    ring_clear();
    mem.write8(bda::at(bda::break_flag), 0x80);
    m_.interrupt(0x1B);
    ring_put(0x0000);
    return;
  }
  if (grey && s == scan::keypad_star) {  // Print Screen
    if (ctrl) ring_put(0x7200);
    else if (!alt) m_.interrupt(0x05);
    return;
  }
  if (alt && !grey && !ctrl) {
    if (auto d = keypad_digit(s)) {
      std::uint8_t v = mem.read8(bda::at(bda::alt_keypad));
      // The number is kept in a byte, so it wraps at 256: digits 3, 2, 1 give 3, 32, then 321 -
      // 256 = 65.
      mem.write8(bda::at(bda::alt_keypad), static_cast<std::uint8_t>(v * 10 + *d));
      return;
    }
  }
  // On the keypad, Num Lock and Shift cancel each other: the key is Insert when both are on or
  // both off, otherwise the digit 0.
  bool plain_keypad_insert =
      s == scan::insert && (grey || ((x1 & bda::shift::num_lock) != 0) ==
                                        ((x1 & (bda::shift::left_shift | bda::shift::right_shift)) != 0));
  if (plain_keypad_insert && !alt) {
    std::uint8_t x2 = mem.read8(bda::at(bda::shift_flags2));
    if (x2 & bda::shift::insert) return;  // a held Insert does not repeat its toggle
    mem.write8(bda::at(bda::shift_flags), static_cast<std::uint8_t>(x1 ^ bda::shift::insert));
    mem.write8(bda::at(bda::shift_flags2), static_cast<std::uint8_t>(x2 | bda::shift::insert));
  }
  std::uint16_t w = translate_key(s, grey, x1);
  if (w == 0) return;  // no key for this combination
  ring_put(w);
}

// --- INT 16h ---------------------------------------------------------------------------

std::optional<std::uint16_t> BiosKeyboard::next_for(bool extended, bool remove) {
  // Even a peek by an older function removes the extended-only keys it meets; left in place, they
  // would block the keys behind them.
  for (;;) {
    auto w = ring_peek();
    if (!w) return std::nullopt;
    if (extended) {
      if (remove) ring_take();
      return extended_view(*w);
    }
    auto v = old_view(*w);
    if (!v) {  // the old functions never see extended-only keys
      ring_take();
      continue;
    }
    if (remove) ring_take();
    return v;
  }
}

void BiosKeyboard::int16() {
  Registers& r = m_.regs();
  switch (r.ah()) {
    case 0x00:
    case 0x10: {
      bool ext = r.ah() == 0x10;
      // Callers arrive with interrupts off. Unless they are enabled, INT 09h could not fill the
      // ring and the wait would not end.
      m_.sti();
      for (;;) {
        if (auto w = next_for(ext, true)) {
          r.ax = *w;
          return;
        }
        m_.idle();
      }
    }
    case 0x01:
    case 0x11: {
      auto w = next_for(r.ah() == 0x11, false);
      // Zero set means no key, and AX is then unchanged. A key that is reported stays in the ring
      // for a later read.
      r.set_zero(!w);
      if (w) r.ax = *w;
      return;
    }
    case 0x02:
      r.set_al(m_.memory().read8(bda::at(bda::shift_flags)));
      return;
    default:
      return;  // not a function of this BIOS: registers unchanged
  }
}

}  // namespace qv::pc
