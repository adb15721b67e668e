// The arena: 15000 bytes of the screen state from which window buffers and overlay rows are
// taken, so that a screen level is one block and opening a window needs no system memory.
// Blocks lie end to end, each with a 3-byte header: a tag ("A" allocated, "F" free, "R" the
// rest, always the last block) and a 16-bit size that counts the header. Blocks are named by
// the data offset just past their header; 0 is no block.
#pragma once

#include <cstdint>

#include "screenres/resident.h"

namespace qv::ksc {

void arena_init(const Resident& r);
// First fit; a block more than 4 bytes larger than needed is split. The last ("R") block is
// only ever split, so that it stays to end every walk.
std::uint16_t arena_take(const Resident& r, std::uint16_t bytes);
// count x size bytes, zero-filled; 0 when none or nothing asked.
std::uint16_t arena_alloc(const Resident& r, std::uint16_t count, std::uint16_t size);

}  // namespace qv::ksc
