// The real terminal: shows text pages through ncursesw and reads its keys.
//
// The page is drawn on the terminal's alternate screen, in character-at-a-time mode without
// echo. On every way out (the object's destruction, exit(), a stop with Ctrl-Z, and the
// signals that end a program: interrupt, quit, hang-up, termination and the faults) the
// shell's screen comes back with its attributes and colours, the cursor shown and the line
// mode restored. What the program writes to standard error while the page is up is held and
// written once the shell's screen is back, so a fatal report stays readable. A terminal
// smaller than 80x25 shows a message asking for a bigger window instead of the page; keys
// typed at the message are dropped, as the page they would go to cannot be seen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/textscreen/key_decoder.h"
#include "platform/textscreen/renderer.h"

namespace qv::ts {

class Terminal final : public Renderer, public KeyInput {
 public:
  // Takes over the terminal on standard input and output; null when they are not a terminal
  // or ncurses cannot start. Only one can exist at a time.
  static std::unique_ptr<Terminal> open();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void present(const TextPage& page) override;
  void beep() override;
  std::optional<std::uint16_t> poll_key() override;

  // How long a lone ESC waits for the rest of a sequence, in milliseconds.
  static constexpr int escape_delay_ms = 40;

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit Terminal(Key) {}  // through open() only

 private:
  bool too_small() const;
  void show_too_small();
  void read_input();
  // Shows the page last presented (after a resize the program does not present again).
  void draw_wanted();
  void draw_cell(int row, int col, Cell c, VideoMode mode);

  // The page as last presented, and what the terminal shows of it.
  struct Wanted {
    std::array<Cell, page_rows * page_cols> cells{};
    VideoMode mode = VideoMode::color80;
    CursorShape shape{};
    int cursor_row = 0, cursor_col = 0;
    bool valid = false;
  };
  KeyDecoder decoder_;
  Wanted wanted_;
  bool resized_ = false;
  std::array<Cell, page_rows * page_cols> shown_{};
  bool shown_valid_ = false;
  bool small_shown_ = false;
  VideoMode shown_mode_ = VideoMode::color80;
  long long last_byte_ms_ = 0;
  bool colors_ = false;
  bool sixteen_ = false;
};

}  // namespace qv::ts
