// A key queue for tests: keys are queued beforehand and handed out one per poll.
//
// A poll of an empty queue finds no key. A blocking wait on an empty queue would hang a test,
// so the queue then reports itself exhausted and the wait gets Escape (counted): loops that
// end on Escape end. A program that ignores Escape too would still spin, so after a large
// number of such waits the queue stops the test with a message.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/textscreen/renderer.h"

namespace qv::ts {

class ScriptedKeys final : public KeyInput {
 public:
  std::optional<std::uint16_t> poll_key() override;
  bool exhausted() override;

  // Queues a kit key code (a character, or 256 + scan code).
  void push(int kit_code);
  // Queues each character of a text as typed.
  void push_text(std::string_view text);
  // Queues a BIOS key word as it is.
  void push_word(std::uint16_t word) { queue_.push_back(Entry{word, {}}); }
  // Runs `fn` when the poll reaches this point of the script (a test looks at the screen
  // while the program waits for its next key).
  void push_probe(std::function<void()> fn);

  std::size_t pending() const { return queue_.size(); }
  // How many blocking waits found the queue empty.
  int dry_waits() const { return dry_waits_; }
  // While false (the default is true) an empty queue is not exhausted: a blocking wait keeps
  // waiting (for tests whose probes push more keys).
  void set_escape_when_empty(bool on) { escape_when_empty_ = on; }

 private:
  struct Entry {
    std::uint16_t word = 0;
    std::function<void()> probe;
  };
  std::deque<Entry> queue_;
  int dry_waits_ = 0;
  bool escape_when_empty_ = true;
};

}  // namespace qv::ts
