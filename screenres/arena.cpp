/*
 * Hands out and takes back blocks of a fixed stretch of the resident state. The only record of
 * what is in use is the chain of headers inside the arena, which each call walks from the start,
 * so arena_init must come before any other call. Taking splits a block and freeing joins
 * neighbours, and both keep the sizes adding up to the whole arena.
 */
#include "screenres/arena.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t header = 3;
constexpr std::uint8_t allocated = 'A', free_block = 'F', rest = 'R';

void put_header(const Resident& r, std::uint16_t at, std::uint8_t tag, std::uint16_t size) {
  r.set_u8(at, tag);
  r.set_u16(static_cast<std::uint16_t>(at + 1), size);
}

std::uint16_t size_at(const Resident& r, std::uint16_t at) { return r.u16(static_cast<std::uint16_t>(at + 1)); }

// The header after the block at `at`, or 0 past the end or on a broken chain.
std::uint16_t next_block(const Resident& r, std::uint16_t at) {
  const std::uint16_t size = size_at(r, at);
  const std::uint32_t next = static_cast<std::uint32_t>(at) + size;
  // A size below the header's own would keep the walk on the same spot or inside a header, so it
  // counts as a broken chain.
  if (size < header || next + header > state::arena.end()) return 0;
  return static_cast<std::uint16_t>(next);
}

}  // namespace

void arena_init(const Resident& r) { put_header(r, state::arena.at, rest, state::arena.size); }

std::uint16_t arena_take(const Resident& r, std::uint16_t bytes) {
  // Computed in 32 bits, because a request near 65535 would wrap to a tiny one when the header is
  // added.
  const std::uint32_t need = static_cast<std::uint32_t>(bytes) + header;
  for (std::uint16_t at = state::arena.at; at; at = next_block(r, at)) {
    const std::uint8_t tag = r.u8(at);
    const std::uint16_t size = size_at(r, at);
    // For 10 bytes the need is 13: a free block of 17 is handed over whole, one of 18 is split and
    // leaves 5. The rest must be at least 18.
    const bool fits = (tag == free_block && size >= need) || (tag == rest && size > need + 4);
    if (fits) {
      if (size > need + 4) {
        put_header(r, static_cast<std::uint16_t>(at + need), tag, static_cast<std::uint16_t>(size - need));
        put_header(r, at, allocated, static_cast<std::uint16_t>(need));
      } else {
        r.set_u8(at, allocated);
      }
      return static_cast<std::uint16_t>(at + header);
    }
    if (tag == rest) return 0;
  }
  return 0;  // a broken chain ends the walk
}

std::uint16_t arena_alloc(const Resident& r, std::uint16_t count, std::uint16_t size) {
  // 300 x 300 is 90000, which 16 bits would turn into 24464, so the limit is tested on the wide
  // product.
  const std::uint32_t bytes = static_cast<std::uint32_t>(count) * size;
  if (bytes == 0 || bytes > state::arena.size) return 0;
  std::uint16_t block = arena_take(r, static_cast<std::uint16_t>(bytes));
  if (block) r.memory().fill(r.at(block), bytes, 0);
  return block;
}

void arena_free(const Resident& r, std::uint16_t block) {
  std::uint16_t previous = 0;
  for (std::uint16_t at = state::arena.at; at;) {
    const std::uint8_t tag = r.u8(at);
    if (tag == rest) return;
    if (at + header == block) {
      if (tag != allocated) return;
      r.set_u8(at, free_block);
      // Joining backwards moves `at` to the earlier header, so the forward join below then covers
      // both blocks: 20 and 13 become one of 33.
      if (previous && r.u8(previous) == free_block) {
        put_header(r, previous, free_block, static_cast<std::uint16_t>(size_at(r, previous) + size_at(r, at)));
        at = previous;
      }
      if (std::uint16_t next = next_block(r, at)) {
        // The joined block takes the next one's tag, which is how space before the rest becomes
        // part of it.
        const std::uint8_t next_tag = r.u8(next);
        if (next_tag == free_block || next_tag == rest)
          put_header(r, at, next_tag, static_cast<std::uint16_t>(size_at(r, at) + size_at(r, next)));
      }
      return;
    }
    previous = at;
    at = next_block(r, at);
  }
}

std::vector<ArenaBlock> arena_blocks(const Resident& r) {
  std::vector<ArenaBlock> out;
  for (std::uint16_t at = state::arena.at; at; at = next_block(r, at)) {
    out.push_back(ArenaBlock{r.u8(at), at, size_at(r, at)});
    // In a whole chain the last entry is the rest; a list that ends with another tag shows that
    // the walk broke off.
    if (out.back().tag == rest) break;
  }
  return out;
}

}  // namespace qv::ksc
