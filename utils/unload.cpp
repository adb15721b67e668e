// The unloader. Everything it reads and writes of the resident lies in the control block
// at the INT 65h target and in the resident's memory the block points into.
#include <array>

#include "platform/pc/dos_psp.h"
#include "platform/pc/machine.h"
#include "screenres/dos_bios.h"
#include "screenres/ems_pages.h"
#include "screenres/resident_block.h"
#include "utils/utils_programs.h"

namespace qv::utils {

namespace {

using ksc::ResidentBlock;
namespace block = ksc::block;

pc::Registers dos(pc::Machine& m, std::uint16_t ax, std::uint16_t es = 0, std::uint16_t bx = 0) {
  pc::Registers in;
  in.ax = ax;
  in.es = es;
  in.bx = bx;
  return m.call(0x21, in);
}

pc::Registers video(pc::Machine& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0) {
  pc::Registers in;
  in.ax = ax;
  in.bx = bx;
  in.cx = cx;
  return m.call(0x10, in);
}

// The resident's memory block, as its memory control block gives it.
struct Span {
  std::uint32_t first = 0, end = 0;
  bool holds(pc::FarPtr p) const { return p.linear() >= first && p.linear() < end; }
};

Span memory_of(const pc::Memory& mem, std::uint16_t psp) {
  const std::uint16_t paragraphs = mem.read16(pc::linear(static_cast<std::uint16_t>(psp - 1), 3));
  return Span{pc::linear(psp, 0), pc::linear(psp, 0) + paragraphs * 16u};
}

// The vectors the resident answers on: a program loaded after it that hooked one would be
// left calling into freed memory, so the unloader refuses instead.
constexpr std::array<std::uint8_t, 4> own_vectors = {0x65, 0x05, 0x09, 0x60};

void restore_video(pc::Machine& m, std::uint8_t mode) {
  if (video(m, 0x0F00).al() != mode) video(m, mode);
  ksc::set_cursor(m, 24, 0);
  video(m, 0x0920, 0x0007, 80);
  ksc::set_screen_border(m, 0);
  ksc::set_cursor(m, 24, 0);
  video(m, 0x0100, 0, video(m, 0x0F00).al() == 7 ? 0x0B0C : 0x0607);
}

}  // namespace

int unload_resident(pc::Machine& m) {
  pc::Memory& mem = m.memory();
  ResidentBlock b(mem, ksc::read_vector(m, 0x65));
  if (!b.signed_here()) return unload_exit::not_resident;
  const std::uint16_t ems = b.u16(block::ems_map_handle);
  if (ems) ksc::map_ems_pages(m, ems);
  auto refuse = [&](int code) {
    if (ems) ksc::unmap_ems_pages(m, ems);
    return code;
  };
  if (mem.read8(b.far(block::busy_flag))) return refuse(unload_exit::busy);
  const std::uint16_t psp = b.u16(block::resident_psp);
  const Span resident = memory_of(mem, psp);
  for (std::uint8_t n : own_vectors)
    if (!resident.holds(ksc::read_vector(m, n))) return refuse(unload_exit::hooked_after);

  restore_video(m, b.u8(block::install_video_mode));
  const pc::FarPtr level_file = b.far(block::level_file_name);
  if (mem.read8(level_file)) ksc::delete_file(m, level_file);
  else if (std::uint8_t handle = mem.read8(level_file.plus(1))) ksc::free_ems_handle(m, handle);
  const pc::FarPtr second_file = b.far(block::second_file_name);
  if (second_file.segment && mem.read8(second_file)) ksc::delete_file(m, second_file);
  if (b.u8(block::ems_release_flag)) ksc::free_ems_handle(m, b.u8(block::ems_release_handle));
  if (b.u16(block::master_block) != b.u16(block::own_cs)) {
    b.set_u16(block::context_block, b.u16(block::master_block));
    b.set_u16(block::handler_ds, b.u16(block::master_ds));
    b.set_u16(block::context_psp, b.u16(block::master_psp));
  }
  // INT 1Ch was only saved, and INT 23h is the resident's only while a request has put it
  // there: neither may overwrite what another program set.
  for (std::uint8_t n : {0x65, 0x05, 0x09, 0x23, 0x60}) {
    if (n == 0x23 && !resident.holds(ksc::read_vector(m, n))) continue;
    ksc::write_vector(m, n, b.saved_vector(n));
    // DOS puts back INT 23h from the PSP when this program ends: it must hold the restored one.
    if (n == 0x23) mem.write_far(pc::linear(dos(m, 0x6200).bx, pc::psp::break_address), b.saved_vector(n));
  }
  if (ems) {
    ksc::unmap_ems_pages(m, ems);
    ksc::free_ems_handle(m, ems);
  }
  // The environment's segment is read while the PSP is still the resident's.
  const std::uint16_t environment = mem.read16(pc::linear(psp, pc::psp::environment));
  for (std::uint16_t segment : {psp, environment}) {
    pc::Registers out = dos(m, 0x4900, segment);
    if (out.carry()) return out.al();
  }
  if (std::uint16_t spare = b.u16(block::spare_ems_handle)) ksc::free_ems_handle(m, spare);
  return unload_exit::removed;
}

pc::Program unload_program() {
  pc::Program p;
  p.name = "UNLOAD";
  p.memory_bytes = 0x400;
  p.main = [](pc::Machine& m, const pc::ProgramStart&) { return unload_resident(m); };
  return p;
}

}  // namespace qv::utils
