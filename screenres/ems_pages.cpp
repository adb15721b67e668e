/*
 * Issues expanded memory calls that borrow the page frame for a handle and return it, so map and
 * unmap have to be paired.
 */
#include "screenres/ems_pages.h"

namespace qv::ksc {

namespace {

void ems(pc::Machine& m, std::uint16_t ax, std::uint16_t bx, std::uint16_t dx) {
  pc::Registers in;
  in.ax = ax;
  in.bx = bx;
  in.dx = dx;
  m.call(0x67, in);
}

}  // namespace

void map_ems_pages(pc::Machine& m, std::uint16_t handle) {
  // Saving must precede mapping, or the caller's pages would be lost.
  ems(m, 0x4700, 0, handle);
  for (std::uint16_t page = 0; page < 3; ++page) ems(m, static_cast<std::uint16_t>(0x4400 | page), page, handle);
}

void unmap_ems_pages(pc::Machine& m, std::uint16_t handle) {
  // Unmapping comes first because the restore sets the frame's final state.
  for (std::uint16_t page = 0; page < 3; ++page) ems(m, static_cast<std::uint16_t>(0x4400 | page), 0xFFFF, handle);
  ems(m, 0x4800, 0, handle);
}

void free_ems_handle(pc::Machine& m, std::uint16_t handle) { ems(m, 0x4500, 0, handle); }

}  // namespace qv::ksc
