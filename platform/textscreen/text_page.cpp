/*
 * Cell reads and writes go through bytes_, so they work alike whether the page owns its storage or
 * views another's. The glyph table is kept apart: reset_font fills it, and load_glyph replaces
 * single entries and marks them loaded.
 */
#include "platform/textscreen/text_page.h"

namespace qv::ts {

TextPage::TextPage() : bytes_(own_) {
  fill(Cell{});
  reset_font();
}

// The viewed bytes keep what they hold; only the character set is put in its starting state.
TextPage::TextPage(std::span<std::uint8_t, page_bytes> external) : bytes_(external) {
  reset_font();
}

Cell TextPage::at(int row, int col) const {
  if (row < 0 || row >= page_rows || col < 0 || col >= page_cols) return Cell{' ', 0};
  // Row 1, column 2 gives (80 + 2) * 2 = 164: the character is at 164, its attribute at 165.
  std::size_t at = static_cast<std::size_t>(row * page_cols + col) * 2;
  return Cell{bytes_[at], bytes_[at + 1]};
}

void TextPage::put(int row, int col, Cell c) {
  if (row < 0 || row >= page_rows || col < 0 || col >= page_cols) return;
  std::size_t at = static_cast<std::size_t>(row * page_cols + col) * 2;
  bytes_[at] = c.ch;
  bytes_[at + 1] = c.attr;
}

void TextPage::fill(Cell c) {
  for (std::size_t i = 0; i < page_bytes; i += 2) {
    bytes_[i] = c.ch;
    bytes_[i + 1] = c.attr;
  }
}

void TextPage::set_cursor(int row, int col) {
  cursor_row_ = row;
  cursor_col_ = col;
}

void TextPage::load_glyph(std::uint8_t code, const Glyph& g) {
  if (!can_load_glyphs()) return;
  font_[code] = g;
  loaded_[code] = true;
}

void TextPage::reset_font() {
  for (int c = 0; c < 256; ++c) {
    font_[c] = rom_glyph(static_cast<std::uint8_t>(c));
    loaded_[c] = false;
  }
}

Glyph TextPage::rom_glyph(std::uint8_t code) {
  // Not the real ROM bitmaps: a pattern unique to each code, enough to tell a loaded glyph
  // from the standard one.
  Glyph g{};
  g[0] = code;
  g[15] = static_cast<std::uint8_t>(~code);
  return g;
}

}  // namespace qv::ts
