/*
 * Finds control block fields that need more than a fixed offset: it compares the signature byte by
 * byte and maps an interrupt number to its slot among the saved vectors.
 */
#include "screenres/resident_block.h"

#include <algorithm>

namespace qv::ksc {

namespace {

// The number's place in the list picks a 4-byte slot: 09h has index 1, so 13h + 4 = 17h. The
// number must be listed.
std::uint16_t saved_vector_field(std::uint8_t n) {
  auto it = std::find(saved_vector_numbers.begin(), saved_vector_numbers.end(), n);
  auto index = static_cast<std::uint16_t>(it - saved_vector_numbers.begin());
  return static_cast<std::uint16_t>(block::saved_vectors + 4 * index);
}

}  // namespace

bool ResidentBlock::signed_here() const {
  for (std::size_t i = 0; i < block_signature.size(); ++i)
    if (u8(static_cast<std::uint16_t>(block::block_signature + i)) != static_cast<std::uint8_t>(block_signature[i]))
      return false;
  return true;
}

pc::FarPtr ResidentBlock::saved_vector(std::uint8_t n) const { return far(saved_vector_field(n)); }

void ResidentBlock::set_saved_vector(std::uint8_t n, pc::FarPtr p) { set_far(saved_vector_field(n), p); }

ResidentBlock block_at_int65(pc::Memory& mem) {
  return ResidentBlock(mem, mem.read_far(0x65 * 4));
}

}  // namespace qv::ksc
