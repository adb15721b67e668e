/*
 * Runs a screen-level operation with the control block switched to the master's segments.
 * call_in_master_context leaves the operation, its level and the stack pointers in the resident's
 * data and raises INT 60h; int60_handler picks them up, works on a stack in the data segment and
 * leaves the result there. The caller then puts the context back.
 */
#include "screenres/master_context.h"

#include "screenres/screen_levels.h"

namespace qv::ksc {

namespace {

// How far below the caller's stack pointer the operation's own stack starts.
constexpr std::uint16_t operand_gap = 32;

}  // namespace

int call_in_master_context(const Resident& r, int operation, int level) {
  pc::Memory& mem = r.memory();
  ResidentBlock ctx(mem, r.block().u16(block::context_block));
  // Must be read before the next line overwrites it, or the caller's context could not be put
  // back.
  const std::uint16_t remembered = ctx.u16(block::context_block);
  ctx.set_u16(block::context_block, ctx.u16(block::master_block));
  ctx.set_u16(block::handler_ds, ctx.u16(block::master_ds));
  r.set_u16(data::psp_record, ctx.u16(block::master_psp));
  const pc::Registers& regs = r.machine().regs();
  r.set_u16(data::master_sp, regs.sp);
  r.set_u16(data::master_bp, regs.bp);
  r.set_i16(data::master_op, operation);
  r.set_i16(data::master_level, level);
  // An operation the handler does not know also gives 0.
  r.set_i16(data::master_result, 0);
  r.machine().call(0x60, pc::Registers{});
  r.set_u16(data::psp_record, ctx.u16(block::context_psp));
  ctx.set_u16(block::handler_ds, ctx.u16(block::own_ds));
  ctx.set_u16(block::context_block, remembered);
  return r.i16(data::master_result);
}

void int60_handler(pc::Machine& m) {
  pc::Registers& regs = m.regs();
  const Resident r = Resident::own(m, regs.cs);
  // There is one place for the saved stack, so an INT 60h inside an operation would overwrite it.
  r.set_u16(data::int60_ss, regs.ss);
  r.set_u16(data::int60_sp, regs.sp);
  regs.ss = r.data();
  // Starts below the caller's own use of the stack: from 0400h the operation begins at 03E0h.
  regs.sp = static_cast<std::uint16_t>(r.u16(data::master_sp) - operand_gap);
  regs.bp = r.u16(data::master_bp);
  int result = 0;
  switch (r.i16(data::master_op)) {
    case master_op::save: result = save_screen_level(r); break;
    case master_op::load: result = load_screen_level(r); break;
    case master_op::select: result = switch_screen_level(r, r.i16(data::master_level)); break;
    default: break;
  }
  r.set_i16(data::master_result, result);
  // The result is stored first, then the stack the interrupt came in on is put back for the
  // return.
  regs.ss = r.u16(data::int60_ss);
  regs.sp = r.u16(data::int60_sp);
}

}  // namespace qv::ksc
