/*
 * Draws window borders, plain or with a title in the top row, from character tables held in the
 * resident state, and sets those tables and title records to their defaults. Both drawing
 * functions make their own top row and leave the remaining rows to draw_sides. fit_title shortens
 * a stored title to the window's width beforehand, using the same measure by which
 * draw_titled_border accepts or refuses it.
 */
#include "screenres/borders.h"

#include "screenres/colours.h"

namespace qv::ksc {

namespace {

// Top, bottom, left, right, top-left, top-right, bottom-left, bottom-right.
constexpr std::uint8_t default_border[8] = {0xCD, 0xCD, 0xBA, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
// Bottom, left, right, top-left, top-right, bottom-left, bottom-right, top fill.
constexpr std::uint8_t default_title[8] = {0xCD, 0xBA, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD};

// The characters a border is drawn with, by their places in a plain border table.
struct Edges {
  // The plain and the title tables list their characters in different orders; both are brought
  // into this one, so that draw_sides needs to know a single layout.
  std::uint8_t top, bottom, left, right, top_left, top_right, bottom_left, bottom_right;
};

std::uint8_t char_at(const Resident& r, std::uint16_t table, int i) {
  // Entries are 16 bits wide, hence the step of 2, but only the byte at the entry's own address is
  // used as the character.
  return r.u8(static_cast<std::uint16_t>(table + 2 * i));
}

Edges plain_edges(const Resident& r, std::uint16_t table) {
  return Edges{char_at(r, table, 0), char_at(r, table, 1), char_at(r, table, 2), char_at(r, table, 3),
               char_at(r, table, 4), char_at(r, table, 5), char_at(r, table, 6), char_at(r, table, 7)};
}

std::uint16_t chars_of(std::uint16_t title_record_at) {
  return static_cast<std::uint16_t>(title_record_at + title_record::chars);
}

// The left and right edges and the bottom row.
void draw_sides(const Window& w, const Edges& e, std::uint8_t colour) {
  const int width = w.get(window::width), height = w.get(window::height);
  // The first and last rows are left out: the top belongs to the caller, and the bottom has its
  // own corners below.
  for (int row = 1; row < height - 1; ++row) {
    w.set_cell(row, 0, make_cell(colour, e.left));
    w.set_cell(row, width - 1, make_cell(colour, e.right));
  }
  w.set_cell(height - 1, 0, make_cell(colour, e.bottom_left));
  for (int col = 1; col < width - 1; ++col) w.set_cell(height - 1, col, make_cell(colour, e.bottom));
  w.set_cell(height - 1, width - 1, make_cell(colour, e.bottom_right));
}

std::uint8_t border_colour(const Resident& r, const Request& q) {
  return colour_lookup(r, colour_field(q, p2::border_colour), q.colour_class, 4);
}

}  // namespace

// `k` counts tables from 0. The result is the table's data offset, the form in which plain_edges
// expects it.
std::uint16_t reset_border_table(const Resident& r, int k) {
  const auto at = static_cast<std::uint16_t>(state::border_tables.at + k * border_table::size);
  for (int i = 0; i < 8; ++i) r.set_u16(static_cast<std::uint16_t>(at + 2 * i), default_border[i]);
  return at;
}

// Record k is tied to title buffer k. Only the pointer, the characters and the stretch are reset;
// text already in the buffer stays.
std::uint16_t reset_title_record(const Resident& r, int k) {
  const auto at = static_cast<std::uint16_t>(state::title_records.at + k * title_record::size);
  r.set_u16(static_cast<std::uint16_t>(at + title_record::text),
            static_cast<std::uint16_t>(state::title_buffers.at + k * title_record::buffer_size));
  for (int i = 0; i < 8; ++i) r.set_u16(static_cast<std::uint16_t>(chars_of(at) + 2 * i), default_title[i]);
  // With a stretch of 1, a fill character within the title is drawn once, like any other.
  r.set_u16(static_cast<std::uint16_t>(at + title_record::stretch), 1);
  return at;
}

std::string title_text(const Resident& r, std::uint16_t title_record_at) {
  const std::uint16_t buffer = r.u16(static_cast<std::uint16_t>(title_record_at + title_record::text));
  return r.text(Area{buffer, title_record::buffer_size});
}

void set_title_text(const Resident& r, std::uint16_t title_record_at, const std::string& text) {
  const std::uint16_t buffer = r.u16(static_cast<std::uint16_t>(title_record_at + title_record::text));
  r.set_text(Area{buffer, title_record::buffer_size}, text);
}

// Cuts the title in its buffer, so the lost end does not come back if the window is later made
// wider.
void fit_title(const Resident& r, const Window& w) {
  const auto title = static_cast<std::uint16_t>(w.get(window::title));
  const std::string text = title_text(r, title);
  const std::uint8_t fill = char_at(r, chars_of(title), 7);
  const int stretch = r.u16(static_cast<std::uint16_t>(title + title_record::stretch));
  // With left 10 and right 30 the room is 19, and counting starts at 4, so 15 ordinary characters
  // stay. For a width of 21 that is exactly where the space in draw_titled_border reaches 0.
  const int room = w.get(window::right) - w.get(window::left) - 1;
  int running = 4;
  std::size_t keep = 0;
  for (; keep < text.size(); ++keep) {
    // A fill character costs as many cells as it will be drawn with: three of them at a stretch of
    // 4 take 12.
    running += static_cast<std::uint8_t>(text[keep]) == fill ? stretch : 1;
    if (running > room) break;
  }
  set_title_text(r, title, text.substr(0, keep));
}

void draw_plain_border(const Resident& r, const Window& w, const Request& q) {
  const std::uint8_t colour = border_colour(r, q);
  const Edges e = plain_edges(r, static_cast<std::uint16_t>(w.get(window::border_chars)));
  const int width = w.get(window::width);
  w.set_cell(0, 0, make_cell(colour, e.top_left));
  for (int col = 1; col < width - 1; ++col) w.set_cell(0, col, make_cell(colour, e.top));
  w.set_cell(0, width - 1, make_cell(colour, e.top_right));
  draw_sides(w, e, colour);
}

// Returns 0 when drawn, 33 when the window has no title record and 34 when the title is too wide.
// Both refusals come before the first cell is written, so the window is then unchanged.
int draw_titled_border(const Resident& r, const Window& w, const Request& q) {
  const auto title = static_cast<std::uint16_t>(w.get(window::title));
  if (!title) return 33;
  const std::string text = title_text(r, title);
  const std::uint16_t chars = chars_of(title);
  const std::uint8_t fill = char_at(r, chars, 7);
  const int stretch = r.u16(static_cast<std::uint16_t>(title + title_record::stretch));
  const int width = w.get(window::width);
  const int length = static_cast<int>(text.size());
  // The title's fill characters are counted first, because each is drawn `stretch` times and so
  // adds stretch - 1 cells to the text's length.
  int fills = 0;
  for (char c : text) fills += static_cast<std::uint8_t>(c) == fill;
  // The 6 stands for two corners, a blank on each side of the text and at least one fill cell
  // beyond each blank. Width 22 with 9 ordinary characters leaves 7: 4 fills on the left, 5 on the
  // right, and 1 + 4 + 11 + 5 + 1 = 22.
  const int space = width - 6 - length - fills * (stretch - 1);
  if (length > 0 && space < 0) return 34;
  // Without text the left fill alone spans everything between the corners, and no blanks are
  // drawn.
  const int left_fill = length > 0 ? (space + 2) / 2 : width - 2;
  const int right_fill = length > 0 ? (space + 3) / 2 : 0;  // the odd cell goes right

  const std::uint8_t colour = border_colour(r, q);
  const std::uint8_t title_colour = colour_lookup(r, colour_field(q, p2::text_colour), q.colour_class, 5);
  int col = 0;
  auto put = [&](std::uint8_t c, std::uint8_t ch) {
    // A cell past the right edge is counted but not written, so a very narrow window is not
    // overrun.
    if (col < width) w.set_cell(0, col, make_cell(c, ch));
    ++col;
  };
  put(colour, char_at(r, chars, 3));
  for (int i = 0; i < left_fill; ++i) put(colour, fill);
  if (length > 0) {
    put(title_colour, ' ');
    for (char c : text) {
      const auto ch = static_cast<std::uint8_t>(c);
      for (int i = 0, n = ch == fill ? stretch : 1; i < n; ++i) put(title_colour, ch);
    }
    put(title_colour, ' ');
  }
  for (int i = 0; i < right_fill; ++i) put(colour, fill);
  put(colour, char_at(r, chars, 4));
  // The title table begins with the bottom edge and has the top fill last, so each place is one
  // lower than in a plain table, and the fill serves as the top.
  draw_sides(w, Edges{fill, char_at(r, chars, 0), char_at(r, chars, 1), char_at(r, chars, 2), char_at(r, chars, 3),
                      char_at(r, chars, 4), char_at(r, chars, 5), char_at(r, chars, 6)},
             colour);
  return 0;
}

}  // namespace qv::ksc
