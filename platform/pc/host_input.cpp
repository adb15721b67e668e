#include "platform/pc/host_input.h"

#include "platform/pc/machine.h"

namespace qv::pc {

ScriptedInput& ScriptedInput::bytes(std::vector<std::uint8_t> scan_bytes) {
  steps_.push_back([b = std::move(scan_bytes)](Machine& m) { m.keyboard().send(b); });
  return *this;
}

ScriptedInput& ScriptedInput::key(std::uint16_t key_word) {
  steps_.push_back([key_word](Machine& m) { m.type_key(key_word); });
  return *this;
}

ScriptedInput& ScriptedInput::text(std::string_view s) {
  for (char c : s) steps_.push_back([c](Machine& m) { m.type_char(c); });
  return *this;
}

ScriptedInput& ScriptedInput::ticks(std::uint32_t n) {
  steps_.push_back([n](Machine& m) { m.tick(n); });
  return *this;
}

ScriptedInput& ScriptedInput::then(std::function<void(Machine&)> action) {
  steps_.push_back(std::move(action));
  return *this;
}

ScriptedInput& ScriptedInput::rounds(std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) steps_.push_back([](Machine&) {});
  return *this;
}

ScriptedInput& ScriptedInput::tick_when_empty(std::uint32_t limit) {
  spare_ticks_ = limit;
  return *this;
}

bool ScriptedInput::on_idle(Machine& m) {
  if (!steps_.empty()) {
    auto step = std::move(steps_.front());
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
