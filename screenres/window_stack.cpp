#include "screenres/window_stack.h"

namespace qv::ksc {

int find_window(const Resident& r, std::uint16_t record) {
  for (int p = 0; p < 16; ++p)
    if (r.u16(static_cast<std::uint16_t>(state::display_stack.at + 2 * p)) == record) return p;
  return -1;
}

bool window_displayed(const Resident& r, int window_index) {
  return find_window(r, state::window_record(window_index)) >= 0;
}

}  // namespace qv::ksc
