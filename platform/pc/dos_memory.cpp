/*
 * Carries out the DOS memory calls on a chain of blocks whose headers live in the machine's own
 * memory. Those headers are the only record, so a walk starts at first_ and tests each header with
 * valid_mcb() before following its size. Freeing just clears an owner word; free neighbours are
 * merged later, when allocate() or resize() reaches them. init() must lay down the first header
 * before a walk can find anything.
 */
#include "platform/pc/dos_memory.h"

#include <algorithm>

#include "common/bytes.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_errors.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/memory.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

namespace {

// Inside MemoryArena the plain name owner_at means the method, so the offset of the owner word
// carries a trailing underscore.
constexpr std::uint16_t type_at = 0, owner_at_ = 1, size_at = 3, name_at = 8;

}  // namespace

void MemoryArena::init() {
  std::uint32_t m = linear(first_, 0);
  mem_.fill(m, 16, 0);
  mem_.write8(m + type_at, 'Z');
  mem_.write16(m + owner_at_, 0);
  // One free block spans the arena. With first_ at 1000h and end_ at A000h the size is 8FFFh, and
  // 1000h + 1 + 8FFFh lands on A000h, as valid_mcb() demands of a 'Z' block.
  mem_.write16(m + size_at, static_cast<std::uint16_t>(end_ - first_ - 1));
}

bool MemoryArena::valid_mcb(std::uint16_t mcb) const {
  if (mcb < first_ || mcb >= end_) return false;
  std::uint8_t t = mem_.read8(linear(mcb, type_at));
  if (t != 'M' && t != 'Z') return false;
  // Summed in 32 bits, so that a damaged size such as FFFFh gives a value past end_ instead of
  // wrapping round to a low segment that looks valid.
  std::uint32_t next = static_cast<std::uint32_t>(mcb) + 1 + mem_.read16(linear(mcb, size_at));
  return t == 'Z' ? next == end_ : next < end_;
}

std::vector<MemoryBlock> MemoryArena::blocks() const {
  std::vector<MemoryBlock> out;
  std::uint16_t mcb = first_;
  // Ends even on a damaged chain: after a valid 'M' header the next one lies at least one
  // paragraph higher and still below end_.
  while (valid_mcb(mcb)) {
    MemoryBlock b;
    b.mcb = mcb;
    b.segment = static_cast<std::uint16_t>(mcb + 1);
    b.type = static_cast<char>(mem_.read8(linear(mcb, type_at)));
    b.owner = mem_.read16(linear(mcb, owner_at_));
    b.paragraphs = mem_.read16(linear(mcb, size_at));
    b.name = mem_.read_string(linear(mcb, name_at), 8);
    out.push_back(b);
    if (b.type == 'Z') break;
    mcb = static_cast<std::uint16_t>(mcb + 1 + b.paragraphs);
  }
  return out;
}

std::uint16_t MemoryArena::check() const {
  auto bs = blocks();
  if (bs.empty() || bs.back().type != 'Z') return dos_error::mcb_destroyed;
  return 0;
}

std::optional<std::uint16_t> MemoryArena::owner_at(std::uint32_t a) const {
  if (a < linear(first_, 0) || a >= static_cast<std::uint32_t>(end_) << 4) return std::nullopt;
  // Every transfer into program code asks, so the chain is walked in place.
  for (std::uint16_t mcb = first_; valid_mcb(mcb);) {
    const std::uint16_t size = mem_.read16(linear(mcb, size_at));
    const std::uint32_t data = static_cast<std::uint32_t>(mcb + 1) << 4;
    // Lower blocks have been passed already, so an address below `data` can only lie in this
    // block's MCB, which counts as DOS's own.
    if (a < data + (static_cast<std::uint32_t>(size) << 4))
      return a < data ? dos_owner : mem_.read16(linear(mcb, owner_at_));
    if (mem_.read8(linear(mcb, type_at)) == 'Z') break;
    mcb = static_cast<std::uint16_t>(mcb + 1 + size);
  }
  return std::uint16_t{0};  // past a broken chain: nobody's
}

void MemoryArena::join_free_followers(std::uint16_t mcb) {
  // A block of 10 paragraphs with a free one of 5 behind it becomes 16, since the swallowed MCB
  // turns into usable memory. The follower's type is taken over too: absorbing the last block
  // makes this one 'Z', which ends the loop.
  while (mem_.read8(linear(mcb, type_at)) == 'M') {
    std::uint16_t next = static_cast<std::uint16_t>(mcb + 1 + mem_.read16(linear(mcb, size_at)));
    if (!valid_mcb(next) || mem_.read16(linear(next, owner_at_)) != 0) return;
    std::uint16_t size = static_cast<std::uint16_t>(mem_.read16(linear(mcb, size_at)) + 1 +
                                                    mem_.read16(linear(next, size_at)));
    mem_.write8(linear(mcb, type_at), mem_.read8(linear(next, type_at)));
    mem_.write16(linear(mcb, size_at), size);
  }
}

void MemoryArena::split(std::uint16_t mcb, std::uint16_t paragraphs) {
  std::uint16_t size = mem_.read16(linear(mcb, size_at));
  // An exact fit stays whole. Otherwise the remainder gives up one paragraph for its own MCB:
  // cutting 100 to 40 leaves a free block of 59 at mcb + 41, and cutting 41 to 40 leaves one of
  // size 0.
  if (size <= paragraphs) return;
  std::uint16_t rest = static_cast<std::uint16_t>(mcb + 1 + paragraphs);
  std::uint32_t r = linear(rest, 0);
  mem_.fill(r, 16, 0);
  // Copied before this block is marked 'M' below; the other way round, a cut in the last block
  // would lose the 'Z' that ends the chain.
  mem_.write8(r + type_at, mem_.read8(linear(mcb, type_at)));
  mem_.write16(r + owner_at_, 0);
  mem_.write16(r + size_at, static_cast<std::uint16_t>(size - paragraphs - 1));
  mem_.write8(linear(mcb, type_at), 'M');
  mem_.write16(linear(mcb, size_at), paragraphs);
}

MemoryArena::Result MemoryArena::allocate(std::uint16_t paragraphs, std::uint16_t owner) {
  Result res;
  std::uint16_t mcb = first_;
  for (;;) {
    if (!valid_mcb(mcb)) return Result{dos_error::mcb_destroyed, 0, 0};
    if (mem_.read16(linear(mcb, owner_at_)) == 0) {
      // Merge before measuring, or a request could fail although adjacent free blocks together
      // would hold it.
      join_free_followers(mcb);
      std::uint16_t size = mem_.read16(linear(mcb, size_at));
      if (size >= paragraphs) {
        split(mcb, paragraphs);
        mem_.write16(linear(mcb, owner_at_), owner);
        mem_.fill(linear(mcb, name_at), 8, 0);
        return Result{0, static_cast<std::uint16_t>(mcb + 1), 0};
      }
      res.largest = std::max(res.largest, size);
    }
    if (mem_.read8(linear(mcb, type_at)) == 'Z') break;
    // The size is read again because merging may have grown this block; the old size would lead to
    // a swallowed header.
    mcb = static_cast<std::uint16_t>(mcb + 1 + mem_.read16(linear(mcb, size_at)));
  }
  res.error = dos_error::insufficient_memory;
  return res;
}

std::uint16_t MemoryArena::find_block(std::uint16_t segment) const {
  auto bs = blocks();
  // The whole chain has to be sound, so damage behind the wanted block also refuses the call. The
  // segment must be a block's start; one inside a block gets invalid_block.
  if (bs.empty() || bs.back().type != 'Z') return dos_error::mcb_destroyed;
  for (const auto& b : bs)
    if (b.segment == segment) return 0;
  return dos_error::invalid_block;
}

std::uint16_t MemoryArena::free(std::uint16_t segment) {
  if (std::uint16_t e = find_block(segment)) return e;
  mem_.write16(linear(static_cast<std::uint16_t>(segment - 1), owner_at_), 0);
  return 0;
}

MemoryArena::Result MemoryArena::resize(std::uint16_t segment, std::uint16_t paragraphs) {
  if (std::uint16_t e = find_block(segment)) return Result{e, 0, 0};
  // Take in the free blocks that follow, then give back what is not wanted.
  std::uint16_t mcb = static_cast<std::uint16_t>(segment - 1);
  // The merge stands even when the request then fails: a block of 10 with 5 free behind it, asked
  // to grow to 20, reports 16 as the largest size and keeps those 16.
  join_free_followers(mcb);
  std::uint16_t have = mem_.read16(linear(mcb, size_at));
  if (have < paragraphs) {
    return Result{dos_error::insufficient_memory, 0, have};
  }
  split(mcb, paragraphs);
  return Result{0, segment, 0};
}

void MemoryArena::free_owned_by(std::uint16_t psp) {
  for (const auto& b : blocks())
    if (b.owner == psp) mem_.write16(linear(b.mcb, owner_at_), 0);
}

void MemoryArena::set_owner(std::uint16_t segment, std::uint16_t owner) {
  mem_.write16(linear(static_cast<std::uint16_t>(segment - 1), owner_at_), owner);
}

void MemoryArena::set_name(std::uint16_t segment, std::string_view name) {
  put_text(mem_.view(linear(static_cast<std::uint16_t>(segment - 1), name_at), 8), 0, 8, name);
}

std::uint16_t MemoryArena::largest_free() const {
  // Free neighbours count as one, as the next allocation would merge them.
  std::uint16_t best = 0;
  std::uint32_t run = 0;
  bool in_run = false;
  for (const auto& b : blocks()) {
    if (b.owner == 0) {
      // The MCB between two free blocks counts as well: 10 and 5 side by side make 16.
      run = in_run ? run + 1 + b.paragraphs : b.paragraphs;
      in_run = true;
      best = static_cast<std::uint16_t>(std::max<std::uint32_t>(best, std::min<std::uint32_t>(run, 0xFFFF)));
    } else {
      in_run = false;
    }
  }
  return best;
}

DosMemory::DosMemory(Dos& dos, Memory& mem, std::uint16_t lol_segment, std::uint16_t lol_offset)
    : dos_(dos), arena_(mem, map::first_mcb, map::arena_end), lol_segment_(lol_segment), lol_offset_(lol_offset) {}

bool DosMemory::serve(Registers& r) {
  switch (r.ah()) {
    case 0x48: {
      auto res = arena_.allocate(r.bx, dos_.process().current_psp());
      if (res.error) {
        dos_fail(r, res.error);
        r.bx = res.error == dos_error::insufficient_memory ? arena_.largest_free() : 0;
      } else {
        r.ax = res.segment;
        dos_ok(r);
      }
      return true;
    }
    case 0x49: {
      std::uint16_t e = arena_.free(r.es);
      if (e) dos_fail(r, e); else dos_ok(r);
      return true;
    }
    case 0x4A: {
      auto res = arena_.resize(r.es, r.bx);
      if (res.error) {
        dos_fail(r, res.error);
        r.bx = res.largest;
      } else {
        dos_ok(r);
      }
      return true;
    }
    case 0x52:
      r.es = lol_segment_;
      r.bx = lol_offset_;
      return true;
    default:
      return false;
  }
}

}  // namespace qv::pc
