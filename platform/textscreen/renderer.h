// The two device interfaces behind the text screen: something that shows a text page and
// something that yields keys. The terminal implements both (terminal.h); tests use the memory
// renderer and a scripted key queue (memory_renderer.h, scripted_keys.h).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/textscreen/text_page.h"

namespace qv::ts {

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Shows the page (its cells, cursor position and shape, video mode). Cheap to call often:
  // a renderer redraws only what changed since the last call.
  virtual void present(const TextPage& page) = 0;
  // The PC speaker's short beep on a refused key.
  virtual void beep() {}
};

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // The next key as a BIOS key word (scan code << 8 | character), or nothing when no key is
  // waiting. Never blocks.
  virtual std::optional<std::uint16_t> poll_key() = 0;
  // True when no key can ever come again (a test's script has run out). A blocking wait then
  // gets Escape instead of waiting for ever.
  virtual bool exhausted() { return false; }
};

}  // namespace qv::ts
