#include "screenres/arena.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t header = 3;
constexpr std::uint8_t allocated = 'A', free_block = 'F', rest = 'R';

void put_header(const Resident& r, std::uint16_t at, std::uint8_t tag, std::uint16_t size) {
  r.set_u8(at, tag);
  r.set_u16(static_cast<std::uint16_t>(at + 1), size);
}

}  // namespace

void arena_init(const Resident& r) { put_header(r, state::arena.at, rest, state::arena.size); }

std::uint16_t arena_take(const Resident& r, std::uint16_t bytes) {
  const std::uint32_t need = static_cast<std::uint32_t>(bytes) + header;
  std::uint16_t at = state::arena.at;
  while (at + header <= state::arena.end()) {
    const std::uint8_t tag = r.u8(at);
    const std::uint16_t size = r.u16(static_cast<std::uint16_t>(at + 1));
    if (size < header) return 0;  // a broken chain ends the walk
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
    at = static_cast<std::uint16_t>(at + size);
  }
  return 0;
}

std::uint16_t arena_alloc(const Resident& r, std::uint16_t count, std::uint16_t size) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(count) * size;
  if (bytes == 0 || bytes > state::arena.size) return 0;
  std::uint16_t block = arena_take(r, static_cast<std::uint16_t>(bytes));
  if (block) r.memory().fill(r.at(block), bytes, 0);
  return block;
}

}  // namespace qv::ksc
