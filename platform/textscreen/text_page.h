// The PC's 80x25 text page as the video adapter holds it: 2000 cells of {CP437 character,
// attribute} in video-memory order (character byte, then attribute byte, row by row), the
// cursor, the video mode and adapter type, and the adapter's loadable character set.
//
// The page either owns its 4000 bytes or views bytes held elsewhere (the simulated PC's
// video memory at B800h or B000h), so programs that write video memory directly and the
// screen kit draw into the same model, and one renderer shows either.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qv::ts {

inline constexpr int page_rows = 25;
inline constexpr int page_cols = 80;
inline constexpr std::size_t page_bytes = page_rows * page_cols * 2;

// Video modes the programs use: 80x25 text in shades of grey, in colour, and on the
// monochrome adapter.
enum class VideoMode : std::uint8_t { bw80 = 2, color80 = 3, mono80 = 7 };

// Adapter types as the screen kit reports them (EGA 4 and VGA 16 can load glyphs).
enum class Adapter : std::uint8_t { mda = 1, cga = 2, ega = 4, vga = 16 };

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Cursor shape as start and end scan lines; start bit 5 set (0x20) hides the cursor, as on
// the CRT controller.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  bool hidden() const { return (start & 0x20) != 0; }
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// One 8x16 glyph: row 0 first, bit 7 the leftmost pixel.
using Glyph = std::array<std::uint8_t, 16>;

class TextPage {
 public:
  // A page with storage of its own, blank in attribute 07h.
  TextPage();
  // A page over 4000 bytes held by someone else; they must outlive the page.
  explicit TextPage(std::span<std::uint8_t, page_bytes> external);

  TextPage(const TextPage&) = delete;
  TextPage& operator=(const TextPage&) = delete;

  // The raw bytes in video-memory order.
  std::span<std::uint8_t, page_bytes> bytes() { return bytes_; }
  std::span<const std::uint8_t, page_bytes> bytes() const { return bytes_; }
  // Points the page at other storage (a mode switch moves the adapter's window).
  void rebind(std::span<std::uint8_t, page_bytes> external) { bytes_ = external; }

  Cell at(int row, int col) const;
  // Out-of-page positions are ignored, so a caller cannot write past the page.
  void put(int row, int col, Cell c);
  void fill(Cell c);

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void set_cursor(int row, int col);
  CursorShape cursor_shape() const { return shape_; }
  void set_cursor_shape(CursorShape s) { shape_ = s; }

  VideoMode mode() const { return mode_; }
  void set_mode(VideoMode m) { mode_ = m; }
  Adapter adapter() const { return adapter_; }
  void set_adapter(Adapter a) { adapter_ = a; }
  bool can_load_glyphs() const { return adapter_ == Adapter::ega || adapter_ == Adapter::vga; }

  // The adapter's character set: glyphs loaded by a program, or the ROM set.
  const Glyph& glyph(std::uint8_t code) const { return font_[code]; }
  bool glyph_loaded(std::uint8_t code) const { return loaded_[code]; }
  // Loads one glyph (INT 10h AX=1100h); ignored by adapters that cannot load glyphs.
  void load_glyph(std::uint8_t code, const Glyph& g);
  // Reloads the ROM character set (INT 10h AX=1104h).
  void reset_font();
  // The ROM 8x16 glyph of a code (a plain stand-in set: what matters is loaded or not).
  static Glyph rom_glyph(std::uint8_t code);

 private:
  std::array<std::uint8_t, page_bytes> own_{};
  std::span<std::uint8_t, page_bytes> bytes_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  CursorShape shape_{};
  VideoMode mode_ = VideoMode::color80;
  Adapter adapter_ = Adapter::vga;
  std::array<Glyph, 256> font_{};
  std::array<bool, 256> loaded_{};
};

}  // namespace qv::ts
