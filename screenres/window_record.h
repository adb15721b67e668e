// A window record of the screen state (the base screen's, or that of window 0-9) read and
// written field by field, and its cell buffer in the arena. Coordinates are 0-based screen
// rows and columns and may lie off the screen after a move.
#pragma once

#include <cstdint>

#include "screenres/resident.h"

namespace qv::ksc {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;
inline constexpr int screen_cells = screen_rows * screen_cols;

enum WindowKind : int { plain_border = 0, titled_border = 1, no_border = 2 };

class Window {
 public:
  Window(const Resident& r, std::uint16_t record) : r_(r), at_(record) {}
  // -1 is the base screen.
  static Window of(const Resident& r, int window_index) { return Window(r, state::window_record(window_index)); }

  std::uint16_t record() const { return at_; }
  int index() const { return (at_ - state::windows.at) / window::size - 1; }
  bool is_base() const { return index() < 0; }

  int get(std::uint16_t field) const { return r_.i16(static_cast<std::uint16_t>(at_ + field)); }
  void set(std::uint16_t field, int v) const { r_.set_i16(static_cast<std::uint16_t>(at_ + field), v); }
  void add(std::uint16_t field, int v) const { set(field, get(field) + v); }

  bool has_buffer() const { return get(window::open) != 0 && get(window::cells) != 0; }
  int border() const { return get(window::kind) == no_border ? 0 : 1; }
  bool stacked() const { return get(window::stack_position) >= 0; }

  // The cell at (row, column) of the buffer; the caller keeps inside width x height.
  std::uint16_t cell_offset(int row, int column) const {
    return static_cast<std::uint16_t>(get(window::cells) + 2 * (row * get(window::width) + column));
  }
  std::uint16_t cell(int row, int column) const { return r_.u16(cell_offset(row, column)); }
  void set_cell(int row, int column, std::uint16_t v) const { r_.set_u16(cell_offset(row, column), v); }

 private:
  Resident r_;
  std::uint16_t at_;
};

constexpr std::uint16_t make_cell(std::uint8_t colour, std::uint8_t ch) {
  return static_cast<std::uint16_t>(colour << 8 | ch);
}
constexpr std::uint16_t blank_cell(std::uint8_t colour) { return make_cell(colour, ' '); }

}  // namespace qv::ksc
