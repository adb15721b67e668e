/*
 * Queues scripted actions and plays them back from on_idle(), at most one per idle round, in the
 * order they were added. The builder methods only append steps or set the spare ticks, and return
 * the object so that calls can be chained.
 */
#include "platform/pc/host_input.h"

#include "platform/pc/machine.h"

namespace qv::pc {

ScriptedInput& ScriptedInput::bytes(std::vector<std::uint8_t> scan_bytes) {
  add([b = std::move(scan_bytes)](Machine& m) { m.keyboard().send(b); });
  return *this;
}

ScriptedInput& ScriptedInput::key(std::uint16_t key_word) {
  add([key_word](Machine& m) { m.type_key(key_word); });
  return *this;
}

ScriptedInput& ScriptedInput::text(std::string_view s) {
  // Each character is captured by value, so the text need not outlive this call.
  for (char c : s) add([c](Machine& m) { m.type_char(c); });
  return *this;
}

ScriptedInput& ScriptedInput::ticks(std::uint32_t n) {
  // All n ticks pass in a single round, whereas rounds(n) takes n rounds and no ticks.
  add([n](Machine& m) { m.tick(n); });
  return *this;
}

ScriptedInput& ScriptedInput::then(std::function<void(Machine&)> action) {
  add(std::move(action));
  return *this;
}

ScriptedInput& ScriptedInput::rounds(std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) add([](Machine&) {});
  return *this;
}

ScriptedInput& ScriptedInput::when(std::function<bool(Machine&)> ready, std::function<void(Machine&)> action) {
  add(std::move(action), std::move(ready));
  return *this;
}

ScriptedInput& ScriptedInput::tick_when_empty(std::uint32_t limit) {
  spare_ticks_ = limit;
  return *this;
}

void ScriptedInput::add(std::function<void(Machine&)> action, std::function<bool(Machine&)> ready) {
  steps_.push_back(Step{std::move(action), std::move(ready)});
}

bool ScriptedInput::on_idle(Machine& m) {
  if (!steps_.empty()) {
    Step& front = steps_.front();
    if (front.ready && !front.ready(m)) {
      // The step stays at the front while it waits, holding back those behind it.
      if (front.waited++ == max_wait_ticks) return false;
      m.tick(1);
      return true;
    }
    // Taken off the queue before it runs, so an action that adds steps or leads back into
    // on_idle() neither runs twice nor disturbs a step in use.
    auto step = std::move(steps_.front().action);
    steps_.pop_front();
    step(m);
    return true;
  }
  if (spare_ticks_ == 0) return false;
  --spare_ticks_;
  m.tick(1);
  return true;
}

}  // namespace qv::pc
