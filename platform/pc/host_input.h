// What the machine waits on. A program that busy-waits (for a key, for ticks, for a flag an
// interrupt sets) calls Machine::idle() once per round; the host then moves time on or
// delivers input, which raises interrupts. A host with nothing more to give ends the wait
// with MachineStalled instead of letting the machine spin for ever.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

namespace qv::pc {

class Machine;

class HostInput {
 public:
  virtual ~HostInput() = default;
  // One round of a wait. Returns false when nothing will ever come.
  virtual bool on_idle(Machine& m) = 0;
};

// A list of steps for tests and command scripts, one step per idle round: raw scan-code
// bytes, a typed key word or text (one key per round, as a person types), ticks, or any
// action. When the list is empty it can keep time running for a bounded number of ticks.
class ScriptedInput final : public HostInput {
 public:
  ScriptedInput& bytes(std::vector<std::uint8_t> scan_bytes);
  ScriptedInput& key(std::uint16_t key_word);
  ScriptedInput& text(std::string_view s);  // '\r' is Enter
  ScriptedInput& ticks(std::uint32_t n);
  ScriptedInput& then(std::function<void(Machine&)> action);
  ScriptedInput& rounds(std::uint32_t n);  // n rounds in which nothing happens
  // Waits, one tick per round, until `ready` holds; then `action` in that round. A wait of
  // more than max_wait_ticks stalls the machine.
  ScriptedInput& when(std::function<bool(Machine&)> ready, std::function<void(Machine&)> action);
  // Once the steps are used up: one tick per round, at most `limit` ticks in all.
  ScriptedInput& tick_when_empty(std::uint32_t limit);

  bool on_idle(Machine& m) override;
  bool done() const { return steps_.empty(); }

 private:
  struct Step {
    std::function<void(Machine&)> action;
    std::function<bool(Machine&)> ready;  // empty: at once
    std::uint32_t waited = 0;
  };
  static constexpr std::uint32_t max_wait_ticks = 100000;
  void add(std::function<void(Machine&)> action, std::function<bool(Machine&)> ready = {});

  std::deque<Step> steps_;
  std::uint32_t spare_ticks_ = 0;
};

}  // namespace qv::pc
