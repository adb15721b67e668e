// The BIOS type-ahead ring as tw works on it: straight in the BIOS data area, head at
// 0040:001A, tail at 0040:001C, sixteen word slots at 001Eh-003Dh (the BIOS's own start and
// end words are not read). It is full when advancing the tail would meet the head, so it
// holds 15 keys. Reading and appending run with interrupts disabled, since the BIOS keyboard
// handler fills the same ring from INT 9.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/machine.h"

namespace qv::tw {

// Interrupts off; gives back whether they were on, for restore_interrupts.
bool interrupts_off(pc::Machine& m);
void restore_interrupts(pc::Machine& m, bool were_on);

bool ring_empty(const pc::Machine& m);
// `bios_keyb_status`: true when the ring is full.
bool bios_keyb_status(const pc::Machine& m);
// Appends the word at the tail; nothing when the ring is full.
void key_stuff(pc::Machine& m, std::uint16_t key_word);

// The word at the head as a read or status function `func` (00h, 01h, 10h, 11h) gives it:
// the old functions see an E0h or F0h character of a key with a scan code as 00h, the
// extended ones only F0h. nullopt when the ring is empty. The caller has interrupts off.
std::optional<std::uint16_t> key_status_func(const pc::Machine& m, std::uint8_t func);
// The same word, taken from the ring.
std::optional<std::uint16_t> key_take(pc::Machine& m, std::uint8_t func);

}  // namespace qv::tw
