// Windows: rectangles of cells with an optional border and title, shown over the screen in
// the order they were displayed, each drawing its own content, so that hiding or removing
// one shows again exactly what lay beneath.
//
// Coordinates given to win_define are screen cells (0-based, row 0..24, column 0..79); the
// size includes the border. Coordinates given to the put-text and cursor operations are
// inside the window: the content area within the border (or the attached screen buffer).
// Positions outside a window's content are clipped; nothing is written outside it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/kit/kit_types.h"

namespace qv::kit {

// Border characters in the order top, bottom, left, right, top-left, top-right,
// bottom-right, bottom-left.
struct border_chars {
  std::array<std::uint8_t, 8> ch{};
};

// The border of a library border style: 0 none (null), 1 single line, 2 double line, 3 solid
// blocks (223 top, 220 bottom, 219 sides and corners), 4 blanks, 5 dark shade (178),
// 6 asterisks. Unknown styles: null.
const border_chars* border_style(int style);

// Title placements.
inline constexpr int title_top_left = 1, title_top_centre = 2, title_top_right = 3;
inline constexpr int title_bottom_left = 4, title_bottom_centre = 5, title_bottom_right = 6;

// Defines a window, not yet shown: row or column -1 centres it on the screen. The window
// must lie on the screen. Null with kit_error set when the size or place is refused or memory
// is used up.
window* win_define(int row, int col, int rows, int cols, std::uint8_t attr, const border_chars* border);
// The window's display and hide operations. Showing a shown window brings it to the top.
// Hiding a window under others keeps those others as they were.
int win_show(window* w);
int win_hide(window* w);
bool win_shown(const window* w);
// Hides and frees the window (and its attached screen buffer).
int win_remove(window* w);
// Moves and resizes a defined window (negative row: counted from the bottom of the screen);
// its content is cleared.
int win_place(window* w, int row, int col, int rows, int cols, std::uint8_t attr, const border_chars* border);

// Keeps a copy of the window's cells; win_restore_image puts that copy back (a window without
// a saved image is left as it is).
int win_save_image(window* w);
int win_restore_image(window* w);

// A drop shadow: `sides` bit 1 right, 2 bottom (and 0 left, 3 top as bits 0x01 and 0x08);
// character 0 keeps the characters under the shadow and gives them the attribute.
int win_set_shadow(window* w, std::uint8_t ch, std::uint8_t attr, int sides);
// One strip of a shadow: mode 0 or 1 a strip below the window, 2 or 3 one to its right; an odd
// mode writes `ch` (when not 0), an even one keeps the characters beneath. `offset`: cells
// from the window's left (bottom strip) or top (right strip) where the strip starts; `length`:
// its cells, -1 to the end of the window plus the offset; `value`: its thickness (0: 1 row
// below, 2 columns right).
int win_set_shadow_part(window* w, std::uint8_t ch, std::uint8_t attr, int mode, int offset, int length, int value);

int win_set_title(window* w, std::string_view title, std::uint8_t attr, int placement);
int win_set_border_attr(window* w, std::uint8_t attr);
int win_set_attr(window* w, std::uint8_t attr);
std::uint8_t win_attr(const window* w);
// Style and the display and hide variants of a library window (1 stepwise, 2 at once; the
// kit shows every window at once).
int win_set_style(window* w, int style, int display_variant, int hide_variant);
// The two 16-bit option words (bit 0x4000 of the first: the kit's drop shadow when shown).
int win_options(const window* w, std::uint16_t& first, std::uint16_t& second);
int win_set_options(window* w, std::uint16_t first, std::uint16_t second);
// Blank cells kept free inside the border.
int win_set_margins(window* w, int top, int bottom, int left, int right);
// The table through which the window's attributes are read: attribute numbers below the
// table's size are replaced by the table's byte. Copied (at most 102 bytes).
int win_set_attr_table(window* w, std::span<const std::uint8_t> table);

// Window function slots: 0 after the window's view has scrolled, 1 after it is displayed.
int win_set_function(window* w, int slot, kit_function fn);
int win_set_function_name(window* w, int slot, std::string_view name);
std::string_view win_function_name(const window* w, int slot);

// A screen buffer: a content area larger than a window, of which the window shows a part
// (its viewport). Attaching gives the buffer to the window, which frees it with itself.
screen_buffer* screen_buffer_new(int rows, int cols, std::uint8_t attr);
int screen_buffer_free(screen_buffer* b);
int win_attach_buffer(window* w, screen_buffer* b);
// The viewport's size inside the window (at most the content area), and its origin in the
// content.
int win_set_viewport(window* w, int rows, int cols);
int win_view_to(window* w, int row, int col);

// Content size (inside the border and margins, or the attached buffer's size).
int win_rows(const window* w);
int win_cols(const window* w);

// Fills the content with blanks in the window's attribute; the cursor goes to 0, 0.
int win_clear(window* w);
// Writes formatted text at the window's cursor: "\n" starts the next line, "\r" goes to its
// start, a line that reaches the right edge goes on below, and the content scrolls up one
// line when the cursor passes the last. Returns the characters written.
int win_printf(window* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes text at the window's cursor in the window's attribute, without wrapping.
int win_put_text(window* w, std::string_view text);
// Writes text at (row, col) in the given attribute.
int win_put_text_attr(window* w, int row, int col, std::string_view text, std::uint8_t attr);
// Writes text at (row, col) in the window's attribute; row or column -1 centres the text.
int win_put_text_at(window* w, int row, int col, std::string_view text);
// Moves the window's cursor; the hardware cursor goes there when the window is shown.
int win_cursor_move(window* w, int row, int col);

}  // namespace qv::kit
