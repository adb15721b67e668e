// The real terminal: shows text pages through ncursesw and reads its keys.
//
// The terminal is put into character-at-a-time mode without echo and is given back as it was
// on every way out: the object's destruction, exit(), and the signals that end a program
// (interrupt, quit, hang-up, termination, and the faults). The normal screen is drawn on
// (not the alternate one), so what a program leaves on the screen at exit stays visible as
// it would on the PC. A terminal smaller than 80x25 shows a message asking for a bigger
// window instead of the page, and keys wait until it is big enough.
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

  // Clears the real terminal and homes its cursor, after the terminal was given back (the
  // program's last screen_restore). Does nothing when standard output is no terminal.
  static void clear_after_close();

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
