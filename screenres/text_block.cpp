/*
 * Reads a client's block in two steps, then draws or removes it and redisplays the whole screen.
 * With a named window the box is opened as a window and removed by taking that window down.
 * Without one the lines are written straight into the current window's cells and removed by
 * writing blanks, so the removing request must give the same position and size as the showing one.
 */
#include "screenres/text_block.h"

#include <optional>

#include "screenres/colours.h"
#include "screenres/digits.h"
#include "screenres/redisplay.h"
#include "screenres/show_text.h"
#include "screenres/window_stack.h"
#include "screenres/windows.h"

namespace qv::ksc {

namespace {

// Six fields of two digits each.
constexpr std::uint32_t header = 12;
constexpr std::uint16_t invalid = 99;

struct Block {
  int lines = 0, width = 0, row = 0, column = 0, junctions[2] = {0, 0};
};

struct Colours {
  std::uint8_t highlight = 0, normal = 0;
};

Colours fw_colours(const Resident& r, const Request& q) {
  std::string window_colour = colour_field(q, p2::window_colour);
  // Falls back to a fixed colour when the client's text gives no attribute.
  if (colour_attribute(window_colour) < 0) window_colour = "00030";
  return Colours{colour_lookup(r, colour_field(q, p2::text_colour), 8, 1),
                 colour_lookup(r, window_colour, q.colour_class, 12)};
}

// The junction's character on the top border: a left or right corner piece at the ends,
// a tee between them; columns off the border are not marked.
void mark_junction(const Window& w, int j, int width) {
  // With width 20 the border has columns 1 to 22, so 1 and 22 get the end pieces. The test against
  // the window's own width keeps the write inside its row of the buffer.
  if (j < 1 || j > width + 2 || j > w.get(window::width)) return;
  const std::uint8_t ch = j == 1 ? 0xC3 : j == width + 2 ? 0xB4 : 0xC1;
  w.set_cell(0, j - 1, static_cast<std::uint16_t>((w.cell(0, j - 1) & 0xFF00) | ch));
}

int show_block(const Resident& r, Request& q, const Block& b, const ClientBlock& lines) {
  const Window w(r, q.current_window);
  if (q.window_named) {
    if (window_displayed(r, q.window_index)) take_down(r, w);
    // The box goes into the client's control area, which the window opens from.
    q.p2.set_digits(p2::top, static_cast<std::uint32_t>(b.row), 2);
    // The border adds a row above and one below: row 5 with 3 lines runs from 5 to 9.
    q.p2.set_digits(p2::bottom, static_cast<std::uint32_t>(b.row + b.lines + 1), 2);
    q.p2.set_digits(p2::left, static_cast<std::uint32_t>(b.column), 2);
    q.p2.set_digits(p2::right, static_cast<std::uint32_t>(b.column + b.width + 1), 2);
    if (int status = open_on_top(r, w, q)) return status;
  }
  const Colours c = fw_colours(r, q);  // after the open, which reset the class
  int status = 0;
  for (int i = 0; i < b.lines; ++i) {
    const std::string line = lines.text(header + static_cast<std::uint32_t>(i * b.width), static_cast<std::uint32_t>(b.width));
    const std::uint8_t colour = i == 0 ? c.highlight : c.normal;
    const int written = q.window_named ? window_write(r, line, colour, w, i, 0)
                                       : window_write(r, line, colour, w, b.row - 1 + i, b.column - 1);
    // Keeps the first failure but goes on writing the remaining lines.
    if (!status) status = written;
  }
  if (q.window_named)
    for (int j : b.junctions)
      if (j) mark_junction(w, j, b.width);
  return status;
}

int remove_block(const Resident& r, const Request& q, const Block& b) {
  const Window w(r, q.current_window);
  if (q.window_named) {
    // A negative value, so that request_fw can tell this case apart and skip the redisplay.
    if (!window_displayed(r, q.window_index)) return -1;
    take_down(r, w);
    return 0;
  }
  const std::uint8_t fill = colour_lookup(r, "99999", 0, 0);
  const std::string blanks(static_cast<std::size_t>(b.width), ' ');
  for (int i = 0; i < b.lines; ++i) window_write(r, blanks, fill, w, b.row - 1 + i, b.column - 1);
  return 0;
}

}  // namespace

std::uint16_t request_fw(const Resident& r, Request& q) {
  // The header must be readable before its counts can size the full block.
  const std::optional<ClientBlock> head = ClientBlock::at(r.memory(), q.p3, header);
  if (!head) return invalid;
  Block b{head->digits(0, 2), head->digits(2, 2), head->digits(4, 2), head->digits(6, 2),
          {head->digits(8, 2), head->digits(10, 2)}};
  // Lines no wider than the work line, no more than the screen's rows.
  if (b.lines < 0 || b.lines > screen_rows || b.width < 0 || b.width > work_line_length) return invalid;
  // The limits above hold this to 12 + 25 x 80 = 2012 bytes.
  const std::optional<ClientBlock> lines =
      ClientBlock::at(r.memory(), q.p3, header + static_cast<std::uint32_t>(b.lines * b.width));
  if (!lines) return invalid;
  int status = 0;
  if (q.p1.digits(p1::row, 2) == 1) {
    status = show_block(r, q, b, *lines);
  } else {
    status = remove_block(r, q, b);
    if (status < 0) return 0;  // nothing shown, nothing to redisplay
  }
  whole_screen_range(r);
  // Runs after a failed show too, since some lines may have been written.
  flush_screen(r);
  return static_cast<std::uint16_t>(status);
}

}  // namespace qv::ksc
