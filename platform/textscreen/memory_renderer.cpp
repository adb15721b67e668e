/*
 * Copies each presented page into a row-major array of cells and answers queries from that copy,
 * so later changes to the page stay unseen until the next present. The text readers go through the
 * bounds-checked at, and text and dump convert whole rows to UTF-8.
 */
#include "platform/textscreen/memory_renderer.h"

#include <cstdio>

#include "platform/textscreen/cp437.h"

namespace qv::ts {

void MemoryRenderer::present(const TextPage& page) {
  for (int r = 0; r < page_rows; ++r)
    for (int c = 0; c < page_cols; ++c) cells_[static_cast<std::size_t>(r * page_cols + c)] = page.at(r, c);
  cursor_row_ = page.cursor_row();
  cursor_col_ = page.cursor_col();
  cursor_hidden_ = page.cursor_shape().hidden();
  ++presents_;
}

Cell MemoryRenderer::at(int row, int col) const {
  // Outside the page every cell is a blank with attribute 0, so text_at(0, 78, 4) returns two real
  // characters and two spaces.
  if (row < 0 || row >= page_rows || col < 0 || col >= page_cols) return Cell{' ', 0};
  return cells_[static_cast<std::size_t>(row * page_cols + col)];
}

std::string MemoryRenderer::text_at(int row, int col, int len) const {
  std::string s;
  for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(at(row, col + i).ch));
  return s;
}

std::string MemoryRenderer::row_text(int row) const { return text_at(row, 0, page_cols); }

std::string MemoryRenderer::text() const {
  std::string out;
  for (int r = 0; r < page_rows; ++r) {
    // Rows can differ in byte length here, since non-ASCII characters take several bytes.
    out += cp437_to_utf8(row_text(r));
    out.push_back('\n');
  }
  return out;
}

std::string MemoryRenderer::dump() const {
  std::string out;
  char num[8];
  for (int r = 0; r < page_rows; ++r) {
    std::snprintf(num, sizeof num, "%02d|", r);
    out += num;
    out += cp437_to_utf8(row_text(r));
    out.push_back('|');
    for (int c = 0; c < page_cols; ++c) {
      std::snprintf(num, sizeof num, "%02X", at(r, c).attr);
      out += num;
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace qv::ts
