// A renderer that keeps what it was last shown, for tests: the text and attributes of every
// cell, the cursor, and how often it was asked to show and to beep.
#pragma once

#include <array>
#include <string>

#include "platform/textscreen/renderer.h"

namespace qv::ts {

class MemoryRenderer final : public Renderer {
 public:
  void present(const TextPage& page) override;
  void beep() override { ++beeps_; }

  Cell at(int row, int col) const;
  // The row's characters as CP437 bytes, 80 of them.
  std::string row_text(int row) const;
  // The characters of `len` cells from (row, col), as CP437 bytes.
  std::string text_at(int row, int col, int len) const;
  // The whole screen as 25 lines of UTF-8 text.
  std::string text() const;
  // Text and attributes of every row: "rr|text|attributes in hex", one line a row.
  std::string dump() const;

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  bool cursor_hidden() const { return cursor_hidden_; }
  int presents() const { return presents_; }
  int beeps() const { return beeps_; }

 private:
  std::array<Cell, page_rows * page_cols> cells_{};
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  bool cursor_hidden_ = false;
  int presents_ = 0;
  int beeps_ = 0;
};

}  // namespace qv::ts
