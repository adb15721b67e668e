/*
 * Switches DOS between the interrupted program's context and tw's own. set_psp saves the former in
 * the copy's data and restore_psp puts it back. There is one place for each saved value, so the
 * calls must pair and not nest: a second set_psp would save tw's own values over the program's.
 */
#include "tw/dos_context.h"

#include "tw/direct_video.h"
#include "tw/file_calls.h"
#include "tw/resident.h"
#include "tw/service_calls.h"

namespace qv::tw {

namespace {

// The old vector is stored before the new one is set, since afterwards DOS would report tw's own
// handler.
void swap_vector(pc::Machine& m, const TwData& d, std::uint8_t n, Field<pc::FarPtr> old, std::uint16_t handler) {
  pc::Registers v = dos(m, static_cast<std::uint16_t>(0x3500 | n));
  d.set(old, pc::FarPtr{v.es, v.bx});
  dos(m, static_cast<std::uint16_t>(0x2500 | n), 0, d.far(handler));
}

void put_vector(pc::Machine& m, std::uint8_t n, pc::FarPtr to) { dos(m, static_cast<std::uint16_t>(0x2500 | n), 0, to); }

constexpr std::uint16_t row_24 = cell_offset(24, 0);
constexpr std::uint16_t row_bytes = 160;

}  // namespace

void set_psp(pc::Machine& m, const TwData& d) {
  // Kept and put back at the end, so the DOS calls in between leave the caller's flags as they
  // were.
  const std::uint16_t flags = m.regs().flags;
  pc::Registers dta = dos(m, 0x2F00);
  d.set(at::old_dta, pc::FarPtr{dta.es, dta.bx});
  dos(m, 0x1A00, 0, d.get(at::my_dta));
  swap_vector(m, d, 0x24, at::old_24, at::new_24);
  swap_vector(m, d, 0x1B, at::old_1b, at::new_1b);
  swap_vector(m, d, 0x23, at::old_23, at::new_23);
  d.set(at::old_psp, dos(m, 0x5100).bx);
  // DOS finds file handles through the current PSP, so from here on files are opened in tw's own
  // handle table.
  dos(m, 0x5000, d.get(at::my_psp));
  m.regs().flags = flags;
}

void restore_psp(pc::Machine& m, const TwData& d) {
  const std::uint16_t flags = m.regs().flags;
  dos(m, 0x1A00, 0, d.get(at::old_dta));
  put_vector(m, 0x24, d.get(at::old_24));
  put_vector(m, 0x23, d.get(at::old_23));
  put_vector(m, 0x1B, d.get(at::old_1b));
  dos(m, 0x5000, d.get(at::old_psp));
  m.regs().flags = flags;
}

void new_23(pc::Machine&) {}

void new_1b(pc::Machine&) {}

void new_24(pc::Machine& m) {
  const TwData d = this_copy(m);
  d.set(at::tw_error, std::uint16_t{0});
  // Must come before the row's address is worked out, which needs the current video_seg.
  get_video_mode(m, d);
  pc::Memory& mem = m.memory();
  const std::uint32_t row = pc::linear(d.get(at::video_seg), row_24);
  for (std::uint16_t i = 0; i < row_bytes; ++i)
    mem.write8(d.linear(static_cast<std::uint16_t>(at::crit_error_buff.at + i)), mem.read8(row + i));
  scr_writes(d, crit_error_msg, d.get(at::normal_attr), row_24);
  // Keys typed ahead are set aside, so that they do not answer the prompt.
  flush_kb(m, d);
  std::uint8_t answer = 0;
  for (;;) {
    _beep(m, d, 1500, 3);
    _beep(m, d, 1, 1);
    // The mask clears bit 5, making "c" (63h) into "C" (43h). Any other key beeps and asks again.
    const std::uint8_t c = call_old_16(m, d, 0x00).al() & 0xDF;
    if (c == 'C') {
      d.set(at::tw_error, cancelled);
      answer = 0;  // ignore: the call returns, and tw_error says it failed
      break;
    }
    if (c == 'R') {
      answer = 1;  // retry
      break;
    }
  }
  restore_kb(m, d);
  for (std::uint16_t i = 0; i < row_bytes; ++i)
    mem.write8(row + i, mem.read8(d.linear(static_cast<std::uint16_t>(at::crit_error_buff.at + i))));
  m.regs().set_al(answer);
}

}  // namespace qv::tw
