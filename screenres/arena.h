// The arena: 15000 bytes of the screen state from which window buffers and overlay rows are
// taken, so that a screen level is one block and opening a window needs no system memory.
// Blocks lie end to end, each with a 3-byte header: a tag ("A" allocated, "F" free, "R" the
// rest, always the last block) and a 16-bit size that counts the header. Blocks are named by
// the data offset just past their header; 0 is no block.
#pragma once

#include <cstdint>
#include <vector>

#include "screenres/resident.h"

namespace qv::ksc {

void arena_init(const Resident& r);
// First fit; a block more than 4 bytes larger than needed is split. The last ("R") block is
// only ever split, so that it stays to end every walk.
std::uint16_t arena_take(const Resident& r, std::uint16_t bytes);
// count x size bytes, zero-filled; 0 when none or nothing asked.
std::uint16_t arena_alloc(const Resident& r, std::uint16_t count, std::uint16_t size);
// Gives a block back; it merges with free neighbours, and free space at the end rejoins the
// last block. A block that is not allocated is left alone.
void arena_free(const Resident& r, std::uint16_t block);

// The chain seen from the start, for those who must know it is whole.
struct ArenaBlock {
  std::uint8_t tag = 0;
  std::uint16_t at = 0;  // the header
  std::uint16_t size = 0;
};
std::vector<ArenaBlock> arena_blocks(const Resident& r);

}  // namespace qv::ksc
