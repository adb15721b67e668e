#include "platform/textscreen/scripted_keys.h"

#include <cstdio>
#include <cstdlib>

#include "platform/textscreen/bios_keys.h"

namespace qv::ts {

namespace {
// Dry waits after which a script is taken to have run out in a loop that never ends.
constexpr int dry_wait_limit = 10000;
}  // namespace

std::optional<std::uint16_t> ScriptedKeys::poll_key() {
  while (!queue_.empty()) {
    Entry e = std::move(queue_.front());
    queue_.pop_front();
    if (e.probe) {
      e.probe();
      continue;
    }
    return e.word;
  }
  return std::nullopt;
}

bool ScriptedKeys::exhausted() {
  if (!queue_.empty() || !escape_when_empty_) return false;
  if (++dry_waits_ > dry_wait_limit) {
    std::fprintf(stderr, "scripted keys: the script ran out and the program keeps waiting\n");
    std::abort();
  }
  return true;
}

void ScriptedKeys::push(int kit_code) {
  if (auto w = bios_key_word(kit_code)) push_word(*w);
}

void ScriptedKeys::push_text(std::string_view text) {
  for (char c : text) push_word(bios_word_for_char(static_cast<std::uint8_t>(c)));
}

void ScriptedKeys::push_probe(std::function<void()> fn) { queue_.push_back(Entry{0, std::move(fn)}); }

}  // namespace qv::ts
