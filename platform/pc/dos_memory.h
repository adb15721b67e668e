// DOS memory blocks: the arena from the first memory control block to the top of
// conventional memory, and INT 21h functions 48h (allocate), 49h (free), 4Ah (resize) and
// 52h (list of lists, whose word at -2 is the first block's segment).
//
// Each block is preceded by its 16-byte memory control block (MCB), one paragraph:
//   +00h  byte      'M' for every block but the last, 'Z' for the last
//   +01h  word      owner: the PSP segment of the program it belongs to, 0 when free,
//                   8 for DOS itself
//   +03h  word      size of the block in paragraphs, the MCB not counted
//   +05h  3 bytes   unused
//   +08h  8 bytes   owner's program name, NUL-padded when shorter
// The block's memory starts at MCB + 1; the next MCB lies at MCB + 1 + size. The chain ends
// with the 'Z' block, which reaches the end of the arena exactly. Programs walk the chain
// themselves (and some change owner words directly), so it is kept in memory only.
// Allocation takes the first block that fits; neighbouring free blocks are merged as the
// chain is walked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/registers.h"

namespace qv::pc {

class Memory;
class Dos;

struct MemoryBlock {
  std::uint16_t mcb = 0;
  std::uint16_t segment = 0;     // mcb + 1
  std::uint16_t paragraphs = 0;
  std::uint16_t owner = 0;
  char type = 'M';
  std::string name;
};

class MemoryArena {
 public:
  static constexpr std::uint16_t dos_owner = 8;

  MemoryArena(Memory& mem, std::uint16_t first_mcb, std::uint16_t end_segment)
      : mem_(mem), first_(first_mcb), end_(end_segment) {}
  void init();

  struct Result {
    std::uint16_t error = 0;
    std::uint16_t segment = 0;
    std::uint16_t largest = 0;  // on error 8: the largest block available
  };
  Result allocate(std::uint16_t paragraphs, std::uint16_t owner);
  std::uint16_t free(std::uint16_t segment);  // 0 or the DOS error
  Result resize(std::uint16_t segment, std::uint16_t paragraphs);

  // 0 when the chain is whole (types M/Z, ends with Z at the end of the arena), else 7.
  std::uint16_t check() const;
  std::vector<MemoryBlock> blocks() const;  // up to where the chain breaks
  // The owner of the block that holds a linear address; nullopt outside the arena.
  std::optional<std::uint16_t> owner_at(std::uint32_t linear_address) const;
  void free_owned_by(std::uint16_t psp);
  void set_owner(std::uint16_t segment, std::uint16_t owner);
  void set_name(std::uint16_t segment, std::string_view name);
  std::uint16_t largest_free() const;
  std::uint16_t first_mcb() const { return first_; }
  std::uint16_t end_segment() const { return end_; }

 private:
  bool valid_mcb(std::uint16_t mcb) const;
  // 0 when `segment` is a block of a whole chain, else the DOS error (7 or 9).
  std::uint16_t find_block(std::uint16_t segment) const;
  // Joins the free blocks that follow the block at `mcb` into it.
  void join_free_followers(std::uint16_t mcb);
  void split(std::uint16_t mcb, std::uint16_t paragraphs);

  Memory& mem_;
  std::uint16_t first_, end_;
};

// INT 21h 48h, 49h, 4Ah, 52h.
class DosMemory {
 public:
  DosMemory(Dos& dos, Memory& mem, std::uint16_t lol_segment, std::uint16_t lol_offset);
  MemoryArena& arena() { return arena_; }
  bool serve(Registers& r);

 private:
  Dos& dos_;
  MemoryArena arena_;
  std::uint16_t lol_segment_, lol_offset_;
};

}  // namespace qv::pc
