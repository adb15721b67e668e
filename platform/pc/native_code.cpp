/*
 * Ties handlers to stub bytes in simulated memory: bind() fills a slot and writes the stub, and
 * resolve() leads from an address back to the slot. Liveness is worked out at each lookup from the
 * stub and the current owner, so overwriting or freeing the memory needs no notice here; sweep()
 * later recycles the slot number.
 */
#include "platform/pc/native_code.h"

#include "platform/pc/machine_errors.h"

namespace qv::pc {

FarPtr NativeCode::bind(FarPtr at, NativeHandler fn) {
  std::optional<MemoryOwner> owner;
  if (owner_of_) owner = owner_of_(at.linear());
  if (owner && owner->psp == 0)
    throw MachineFault("native code bound into free memory at " + to_string(at));
  std::uint16_t id;
  if (!free_ids_.empty()) {
    id = free_ids_.back();
    free_ids_.pop_back();
  } else {
    // The stub holds a 16-bit number; this limit makes FFFEh the highest one used.
    if (slots_.size() >= 0xFFFF) throw MachineFault("too many native handlers");
    id = static_cast<std::uint16_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[id];
  s.linear = at.linear();
  s.owner = owner;
  s.fn = std::make_shared<const NativeHandler>(std::move(fn));
  std::uint32_t a = s.linear;
  memory_.write8(a, stub_opcode);
  memory_.write16(a + 1, id);
  // Number 0102h gives 02h ^ 01h ^ A5h = A6h.
  memory_.write8(a + 3, check_byte(id));
  return at;
}

bool NativeCode::live(const Slot& s, std::uint16_t id) const {
  if (!s.fn) return false;
  if (memory_.read8(s.linear) != stub_opcode || memory_.read16(s.linear + 1) != id ||
      memory_.read8(s.linear + 3) != check_byte(id))
    return false;
  if (!s.owner) return true;
  if (!owner_of_) return true;
  auto now = owner_of_(s.linear);
  // The instance counts too: a later program at the same PSP segment does not revive the handler.
  return now && *now == *s.owner;
}

std::shared_ptr<const NativeHandler> NativeCode::resolve(FarPtr target, FarPtr& entry) const {
  FarPtr at = target;
  // A few hops are enough for any jump table; a jump loop must not hang the machine.
  for (int hop = 0; hop < 8; ++hop) {
    std::uint8_t op = memory_.read8(at);
    if (op == 0xE9) {
      auto disp = memory_.read16(at.plus(1));
      at.offset = static_cast<std::uint16_t>(at.offset + 3 + disp);
      continue;
    }
    if (op == 0xEB) {
      auto disp = static_cast<std::int8_t>(memory_.read8(at.plus(1)));
      // Displacements count from the end of the jump and wrap within the segment. EBh FEh is 2 - 2
      // = 0, a jump to itself, which the hop limit ends.
      at.offset = static_cast<std::uint16_t>(at.offset + 2 + disp);
      continue;
    }
    if (op != stub_opcode) return nullptr;
    std::uint16_t id = memory_.read16(at.plus(1));
    if (id >= slots_.size()) return nullptr;
    const Slot& s = slots_[id];
    // A stub copied elsewhere has intact bytes but the wrong address, so it is refused.
    if (s.linear != at.linear() || !live(s, id)) return nullptr;
    entry = at;
    return s.fn;
  }
  return nullptr;
}

void NativeCode::sweep() {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    // Testing fn first keeps an already freed number from entering free_ids_ twice.
    if (s.fn && !live(s, static_cast<std::uint16_t>(i))) {
      s.fn.reset();
      free_ids_.push_back(static_cast<std::uint16_t>(i));
    }
  }
}

std::size_t NativeCode::live_count() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (live(slots_[i], static_cast<std::uint16_t>(i))) ++n;
  return n;
}

}  // namespace qv::pc
