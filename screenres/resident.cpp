/*
 * Builds the view of the resident's data from a segment stored in its code block, and stores
 * bounded text there.
 */
#include "screenres/resident.h"

#include <algorithm>

namespace qv::ksc {

Resident Resident::for_request(pc::Machine& m, std::uint16_t code_segment) {
  return Resident(m, code_segment, ResidentBlock(m.memory(), code_segment).u16(block::handler_ds));
}

Resident Resident::own(pc::Machine& m, std::uint16_t code_segment) {
  return Resident(m, code_segment, ResidentBlock(m.memory(), code_segment).u16(block::own_ds));
}

void Resident::set_text(Area a, std::string_view s) const {
  fill(a, 0);
  // Leaves room for the NUL: "ABCDE" in a 4-byte area becomes "ABC". A zero size copies nothing.
  std::size_t n = std::min<std::size_t>(s.size(), a.size ? a.size - 1u : 0u);
  for (std::size_t i = 0; i < n; ++i)
    set_u8(static_cast<std::uint16_t>(a.at + i), static_cast<std::uint8_t>(s[i]));
}

}  // namespace qv::ksc
