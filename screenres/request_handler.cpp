#include "screenres/request_handler.h"

#include <optional>

#include "screenres/dos_bios.h"
#include "screenres/ems_pages.h"
#include "screenres/interrupted_request.h"
#include "screenres/request.h"

namespace qv::ksc {

namespace {

struct Frame {
  std::uint16_t ss = 0, sp = 0, bp = 0;
};

// A nesting stack kept with the code: a depth word, then up to five frames.
class NestingStack {
 public:
  NestingStack(pc::Memory& mem, std::uint16_t cs, Area area) : mem_(mem), at_(pc::linear(cs, area.at)) {}
  int depth() const { return mem_.read16(at_); }
  bool full() const { return depth() >= max_nesting; }
  void push(const pc::Registers& r) {
    std::uint32_t e = entry(depth());
    mem_.write16(e, r.ss);
    mem_.write16(e + 2, r.sp);
    mem_.write16(e + 4, r.bp);
    mem_.write16(at_, static_cast<std::uint16_t>(depth() + 1));
  }
  void pop_into(pc::Registers& r) {
    mem_.write16(at_, static_cast<std::uint16_t>(depth() - 1));
    std::uint32_t e = entry(depth());
    r.ss = mem_.read16(e);
    r.sp = mem_.read16(e + 2);
    r.bp = mem_.read16(e + 4);
  }

 private:
  std::uint32_t entry(int i) const { return at_ + 2 + 6 * static_cast<std::uint32_t>(i); }
  pc::Memory& mem_;
  std::uint32_t at_;
};

void push_caller_psp(const Resident& r, std::uint16_t psp) {
  std::uint16_t depth = r.u16(data::psp_depth);
  r.set_u16(static_cast<std::uint16_t>(data::psp_stack.at + 2 * depth), psp);
  r.set_u16(data::psp_depth, static_cast<std::uint16_t>(depth + 1));
}

std::uint16_t pop_caller_psp(const Resident& r) {
  auto depth = static_cast<std::uint16_t>(r.u16(data::psp_depth) - 1);
  r.set_u16(data::psp_depth, depth);
  return r.u16(static_cast<std::uint16_t>(data::psp_stack.at + 2 * depth));
}

// Makes `psp` current, or under a multi-user host the context's PSP through the host.
void switch_psp(const Resident& r, std::uint16_t psp) {
  ResidentBlock own = r.block();
  if (own.u16(block::context_block) != own.u16(block::master_block))
    host_call(r, 0x3A, own.u16(block::context_psp));
  else
    make_psp_current(r, psp);
}

void answer_query(pc::Machine& m, ResidentBlock own) {
  pc::Registers& regs = m.regs();
  const Resident r(m, own.segment(), own.u16(block::handler_ds));
  const bool host_mode = r.i16(data::opt_xm) != 0;
  regs.ax = host_mode ? own.segment() : 0;
  regs.bx = 0;
}

// A sixth request while five are in progress: status 99 where the client can take it, and
// nothing else.
void refuse_request(pc::Machine& m) {
  pc::Memory& mem = m.memory();
  const pc::Registers& regs = m.regs();
  auto list = ClientBlock::at(mem, pc::FarPtr{regs.es, regs.bx}, request_list::size);
  if (!list) return;
  auto p2 = ClientBlock::at(mem, pc::FarPtr{list->word(request_list::p2), list->word(request_list::p2 + 2u)}, p2::size);
  if (p2) p2->set_word(p2::status, 99);
}

void request_exit(const Resident& r, std::uint16_t context, std::uint16_t stack_top) {
  pc::Machine& m = r.machine();
  pc::Memory& mem = m.memory();
  NestingStack exits(mem, r.code(), code::exit_stack);
  exits.push(m.regs());
  // The request's share of the stack is given back where it was taken, and to the context's
  // own block where a host keeps one.
  r.block().set_u16(block::request_sp, stack_top);
  ResidentBlock(mem, r.block().u16(block::context_block)).set_u16(block::request_sp, stack_top);
  switch_psp(r, pop_caller_psp(r));
  ResidentBlock remembered(mem, context);
  if (std::uint16_t ems = remembered.u16(block::ems_map_handle)) {
    m.regs().ss = context;
    m.regs().sp = block::private_stack_top;
    unmap_ems_pages(m, ems);
  }
  exits.pop_into(m.regs());
}

}  // namespace

void request_handler(pc::Machine& m) {
  pc::Registers& regs = m.regs();
  pc::Memory& mem = m.memory();
  const std::uint16_t cs = regs.cs;
  ResidentBlock own(mem, cs);
  if (regs.ax == query_call) return answer_query(m, own);
  NestingStack entries(mem, cs, code::entry_stack);
  if (entries.full()) return refuse_request(m);
  const int in_progress = entries.depth();
  const bool nested = in_progress > 0;
  entries.push(regs);

  const std::uint16_t ds = own.u16(block::handler_ds);
  regs.ds = ds;
  const std::uint16_t context = own.u16(block::context_block);
  ResidentBlock context_block(mem, context);
  // The block names the request in progress; one nested in this request names its own
  // until it ends, and this one's list is kept here, not read back from the block.
  const pc::FarPtr list{regs.es, regs.bx};
  const pc::FarPtr outer{context_block.u16(block::caller_es), context_block.u16(block::caller_bx)};
  context_block.set_u16(block::caller_bx, list.offset);
  context_block.set_u16(block::caller_es, list.segment);
  if (std::uint16_t ems = own.u16(block::ems_map_handle)) {
    // The data may lie in the pages being mapped: the stack must not, meanwhile.
    regs.ss = cs;
    regs.sp = block::private_stack_top;
    map_ems_pages(m, ems);
  }
  // A request nested in this one starts below the stack share of this one.
  const std::uint16_t stack_top = own.u16(block::request_sp);
  regs.ss = ds;
  regs.sp = stack_top;
  own.set_u16(block::request_sp, static_cast<std::uint16_t>(stack_top - request_stack_share));
  m.sti();  // on its own stack a request runs with interrupts on: its waits need the clock
  const Resident r(m, cs, ds);
  push_caller_psp(r, current_psp(r));
  switch_psp(r, own.u16(block::resident_psp));
  regs.set_flag(pc::flags::direction, false);

  if (nested) keep_interrupted(r, in_progress - 1);
  request_entry(r, list);
  if (nested) restore_interrupted(r, in_progress - 1);
  request_exit(r, context, stack_top);
  if (nested) {
    context_block.set_u16(block::caller_bx, outer.offset);
    context_block.set_u16(block::caller_es, outer.segment);
  }
  entries.pop_into(regs);
}

}  // namespace qv::ksc
