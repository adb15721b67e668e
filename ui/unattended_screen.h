// The screen of a run that has no terminal (a scheduler, a batch file, a test): the kit draws
// into memory, and nobody types. A poll for a key never finds one, so no wait is cut short
// and no abort is ever asked; a wait that only a key could end (a box's "Press <Enter>", the
// database error box's Escape) gets Enter and Escape in turn at once, so that it ends.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/textscreen/memory_renderer.h"
#include "platform/textscreen/renderer.h"

namespace qv::ui {

class UnattendedKeys final : public ts::KeyInput {
 public:
  std::optional<std::uint16_t> poll_key() override;
  // Asked by a blocking wait that found no key: the next poll answers it.
  bool exhausted() override;

 private:
  bool asked_ = false;
  bool next_is_escape_ = false;
};

// Starts the screen kit on the terminal or, when there is none, on a memory screen with the
// unattended keys. 1, or 0 with the kit's error set.
int start_screen();
// True when the kit runs without a terminal.
bool unattended();

}  // namespace qv::ui
