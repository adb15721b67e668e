// Native code placed in the simulated memory. A handler is bound to a far address, where a
// 4-byte stub marks it: F1h, the handler's 16-bit number, and a check byte. An interrupt or a
// far call that arrives there runs the handler, provided it is still live: the stub is intact
// and the memory still belongs to the program instance that bound it. A vector left pointing
// into freed or reused memory therefore leads nowhere, as it would on the real machine,
// except that here the machine says so instead of running garbage.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pc/memory.h"

namespace qv::pc {

class Machine;
using NativeHandler = std::function<void(Machine&)>;

// Who holds a stretch of memory: the owning PSP and the instance number of the program that
// runs under it (PSP segments are reused by later programs).
struct MemoryOwner {
  std::uint16_t psp = 0;
  std::uint32_t instance = 0;
  friend bool operator==(const MemoryOwner&, const MemoryOwner&) = default;
};

class NativeCode {
 public:
  static constexpr std::size_t stub_size = 4;
  static constexpr std::uint8_t stub_opcode = 0xF1;
  // nullopt: memory outside the DOS arena (vectors, BIOS, DOS, ROM), which never dies.
  // A PSP of 0 means free memory.
  using OwnerLookup = std::function<std::optional<MemoryOwner>(std::uint32_t linear)>;

  explicit NativeCode(Memory& memory) : memory_(memory) {}
  void set_owner_lookup(OwnerLookup f) { owner_of_ = std::move(f); }

  // Binds fn at `at` and writes its stub there. Binding into free memory is a fault.
  FarPtr bind(FarPtr at, NativeHandler fn);

  // The live handler that a transfer to `target` reaches, following near jumps (E9h, EBh) as
  // a control block that opens with one needs; `entry` receives the handler's own address.
  std::shared_ptr<const NativeHandler> resolve(FarPtr target, FarPtr& entry) const;

  // Forgets handlers that can no longer be reached.
  void sweep();
  std::size_t live_count() const;

 private:
  struct Slot {
    std::uint32_t linear = 0;
    std::optional<MemoryOwner> owner;
    std::shared_ptr<const NativeHandler> fn;
  };
  bool live(const Slot& s, std::uint16_t id) const;
  static std::uint8_t check_byte(std::uint16_t id) {
    return static_cast<std::uint8_t>((id ^ (id >> 8) ^ 0xA5) & 0xFF);
  }

  Memory& memory_;
  OwnerLookup owner_of_;
  std::deque<Slot> slots_;
  std::vector<std::uint16_t> free_ids_;
};

}  // namespace qv::pc
