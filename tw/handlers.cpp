/*
 * Ties the interrupt entry offsets in one copy's segment to the functions that serve them; a copy
 * at another segment needs a call of its own.
 */
#include "tw/dos_context.h"
#include "tw/resident.h"

namespace qv::tw {

void bind_handlers(pc::Machine& m, std::uint16_t segment) {
  struct Entry {
    std::uint16_t at;
    void (*fn)(pc::Machine&);
  };
  static constexpr Entry handlers[] = {
      {at::new_9, new_9},   {at::new_1c, new_1c}, {at::new_28, new_28}, {at::new_13, new_13},
      {at::new_16, new_16}, {at::new_23, new_23}, {at::new_1b, new_1b}, {at::new_24, new_24},
  };
  for (const auto& h : handlers) m.bind(pc::FarPtr{segment, h.at}, h.fn);
}

}  // namespace qv::tw
