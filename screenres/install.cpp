/*
 * Sets up the resident copy in memory and ends the program through DOS with that copy still
 * loaded. install_resident writes the segments, stack offsets and far pointers of the control
 * block, and install_vectors saves the old vectors before it hooks its own. go_resident has to
 * follow install_resident, because it corrects just the segment halves of pointers already
 * written. Both size the memory block through resident_paragraphs, first for the old place of the
 * data and then for the new one.
 */
#include "screenres/install.h"

#include <array>
#include <vector>

#include "platform/pc/dos_psp.h"
#include "screenres/dos_bios.h"
#include "screenres/video_setup.h"

namespace qv::ksc {

namespace {

constexpr std::uint32_t environment_limit = 0x8000;
// restore_vectors reads these from the block's saved vectors, so a number added here must be in
// saved_vector_numbers too.
constexpr std::array<std::uint8_t, 5> taken_vectors = {0x05, 0x09, 0x23, 0x60, 0x65};

pc::FarPtr handler_of(const Resident& r, std::uint8_t n) {
  switch (n) {
    case 0x05: return {r.code(), code::int05_handler};
    case 0x09: return {r.code(), code::int09_handler};
    case 0x23: return {r.code(), code::int23_handler};
    case 0x60: return {r.code(), code::int60_handler};
    default: return {r.code(), block::jump};
  }
}

// Sets the PSP's end-of-memory word and resizes the program's block to `paragraphs`.
void keep_paragraphs(const Resident& r, std::uint16_t psp, std::uint16_t paragraphs) {
  r.memory().write16(pc::linear(psp, pc::psp::end_of_memory), static_cast<std::uint16_t>(psp + paragraphs));
  pc::Registers in;
  in.ax = 0x4A00;
  in.es = psp;
  in.bx = paragraphs;
  r.machine().call(0x21, in);
}

std::uint16_t resident_paragraphs(const Resident& r, std::uint16_t psp) {
  // Counts from the PSP to the end of the kept data: with the PSP at 1000h, data at 1800h and 200h
  // paragraphs kept, the block is A00h.
  return static_cast<std::uint16_t>(r.data() - psp + kept_paragraphs(r));
}

}  // namespace

std::uint16_t kept_paragraphs(const Resident& r) {
  // Rounds up: a stack top of 512 gives 32 paragraphs, 513 gives 33.
  return static_cast<std::uint16_t>((r.u16(data::stack_top) + 15u) / 16u);
}

Installed install_resident(const Resident& r, std::uint16_t psp) {
  if (ResidentBlock(r.memory(), read_vector(r.machine(), 0x65)).signed_here()) return Installed::already;
  const pc::FarPtr keyboard = read_vector(r.machine(), 0x09);
  // int09_handler chains through this pointer, so it is read while vector 09h still leads to the
  // previous handler; read after install_vectors, the hook would call itself.
  r.memory().write_far(r.at(data::int09_chain.at), keyboard);

  ResidentBlock b = r.block();
  b.set_u16(block::resident_psp, psp);
  b.set_u16(block::master_psp, psp);
  for (std::uint16_t f : {block::handler_ds, block::master_ds, block::own_ds}) b.set_u16(f, r.data());
  for (std::uint16_t f : {block::context_block, block::master_block, block::own_cs}) b.set_u16(f, r.code());
  b.set_u16(block::request_sp, r.u16(data::stack_top));
  b.set_u16(block::initial_sp, r.u16(data::stack_top));
  b.set_far(block::level_file_name, r.far(data::level_file_name.at));
  b.set_far(block::second_file_name, r.far(data::no_name.at));
  b.set_far(block::busy_flag, r.far(data::busy_word.at));

  const std::uint16_t env = r.memory().read16(pc::linear(psp, pc::psp::environment));
  std::uint32_t end = 0;
  // Stops at the first of two zero bytes in a row: for "A=1" and two zeros, end is 3. Without such
  // a pair it stops at 7FFFh.
  while (end + 1 < environment_limit &&
         !(r.memory().read8(pc::linear(env, 0) + end) == 0 && r.memory().read8(pc::linear(env, 0) + end + 1) == 0))
    ++end;
  r.set_u16(data::env_end, static_cast<std::uint16_t>(end));

  init_video(r);
  keep_paragraphs(r, psp, resident_paragraphs(r, psp));
  return Installed::now;
}

void install_vectors(const Resident& r) {
  ResidentBlock b = r.block();
  // The old vectors are read before the first hook is written. A second call would save the hooks
  // themselves as the vectors to restore.
  for (std::size_t i = 0; i < saved_vector_numbers.size(); ++i) {
    const std::uint8_t n = saved_vector_numbers[i];
    const pc::FarPtr v = read_vector(r.machine(), n);
    r.memory().write_far(r.at(static_cast<std::uint16_t>(data::vectors.at + 4 * i)), v);
    b.set_saved_vector(n, v);
  }
  for (std::uint8_t n : taken_vectors) write_vector(r.machine(), n, handler_of(r, n));
}

void restore_vectors(const Resident& r) {
  for (std::uint8_t n : taken_vectors) write_vector(r.machine(), n, r.block().saved_vector(n));
}

void go_resident(const Resident& r, std::uint16_t psp) {
  pc::Memory& mem = r.memory();
  const std::uint16_t moved_to = static_cast<std::uint16_t>(r.code() + code::resident_end / 16);
  const std::uint16_t kept = kept_paragraphs(r);
  // The old and new places may overlap, so the data passes through a buffer.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kept) * 16);
  mem.read_block(r.at(0), bytes);
  mem.write_block(pc::linear(moved_to, 0), bytes);

  const Resident now(r.machine(), r.code(), moved_to);
  ResidentBlock b = now.block();
  // The offsets within the data stay the same; the word at + 2 is the segment.
  for (std::uint16_t f : {block::level_file_name, block::second_file_name, block::busy_flag})
    b.set_u16(static_cast<std::uint16_t>(f + 2), moved_to);
  for (std::uint16_t f : {block::handler_ds, block::master_ds, block::own_ds}) b.set_u16(f, moved_to);
  r.machine().regs().ss = moved_to;  // the stack lies in the data and moves with it

  const std::uint16_t size = resident_paragraphs(now, psp);
  keep_paragraphs(now, psp, size);
  pc::Registers in;
  in.ax = 0x3100;
  in.dx = size;
  r.machine().call(0x21, in);
  throw pc::MachineFault("INT 21h 31h returned");
}

}  // namespace qv::ksc
