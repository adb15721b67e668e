// A key queue for tests: keys are queued beforehand and handed out one per poll.
//
// A test that runs out of keys while the program still waits would hang, so an empty queue
// answers Escape (and counts it): loops that end on Escape end. A program that ignores Escape
// too would still spin, so after a large number of empty polls the queue stops the test with
// a message.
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
  // How many Escapes were handed out because the queue was empty.
  int exhausted() const { return exhausted_; }
  // While false (the default is true) an empty queue answers nothing, for tests of
  // non-blocking polls.
  void set_escape_when_empty(bool on) { escape_when_empty_ = on; }

 private:
  struct Entry {
    std::uint16_t word = 0;
    std::function<void()> probe;
  };
  std::deque<Entry> queue_;
  int exhausted_ = 0;
  bool escape_when_empty_ = true;
  int empty_polls_ = 0;
};

}  // namespace qv::ts
