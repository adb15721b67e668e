// The pop-up's window library, straight on video memory: one box with a double frame whose
// inside is the window, a cursor in the window (row and column relative to its top left),
// horizontal menus (HMENU) with hot letters, a one-line editor and a list box (LIST). Its
// state lies in the interactive part of the image. Every key it reads comes from the INT 16h
// handler that was there before tw, so tw's own recording and filtering never see them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/pc/machine.h"
#include "tw/tw_data.h"

namespace qv::tw {

// --- the box and the window ---
// Takes the video mode and keeps the hardware cursor, to be put back when the box closes.
void init_windows(pc::Machine& m, const TwData& d);
// init_windows, then the box over `rows` screen rows from the top, full width, opened
// (win_up) with the cursor at 0, 0.
void open_box(pc::Machine& m, const TwData& d, int rows);
// Saves the cells under the box, draws the frame and clears the window.
void win_up(pc::Machine& m, const TwData& d);
// Puts the saved cells back, and the hardware cursor where it was.
void win_dn(pc::Machine& m, const TwData& d);
// 0 saves the box's cells into `save_buffer`, 1 puts them back.
void move_buffer(const TwData& d, int direction);
void draw_box(const TwData& d);
void clear_window(pc::Machine& m, const TwData& d);
void win_clear_row(const TwData& d, int row);
void scroll_win(pc::Machine& m, const TwData& d);

// --- the cursor and writing ---
void win_set_crsr(pc::Machine& m, const TwData& d, int row, int col);
void adj_bios_crsr(pc::Machine& m, const TwData& d);
void inc_crsr_row(pc::Machine& m, const TwData& d);
void inc_crsr_col(pc::Machine& m, const TwData& d);
// LF a row down, CR to column 0, any other character written at the cursor.
void win_write(pc::Machine& m, const TwData& d, char c, std::uint8_t attr);
// Up to the first NUL or "$".
void win_writes(pc::Machine& m, const TwData& d, std::string_view text, std::uint8_t attr);
// Gives `count` cells from (row, col) the attribute, characters unchanged; cursor there.
void highlight(pc::Machine& m, const TwData& d, std::uint8_t attr, int row, int col, int count);
void highlight_row(pc::Machine& m, const TwData& d, int row, std::uint8_t attr);
int crsr_row(const TwData& d);
int crsr_col(const TwData& d);

// A key through the previous INT 16h handler (function `base_key_func`).
std::uint16_t read_key(pc::Machine& m, const TwData& d);

// --- menus ---
struct MenuChoice {
  int code;  // 0 chosen (Enter or its hot letter), 1 Esc
  int item;
};
// Draws the menu at `menu` (an HMENU) on its row and lets the operator choose.
MenuChoice hmenu_proc(pc::Machine& m, const TwData& d, std::uint16_t menu);

// --- the line editor ---
// Edits the NUL-terminated text at `text` (room for max_len characters and the NUL) in a
// field of max_len cells from the cursor; 0 after Enter, 1 after Esc.
int win_input(pc::Machine& m, const TwData& d, std::uint16_t text, int max_len, std::uint8_t attr, int index);

// --- the list box ---
struct ListChoice {
  int code;  // 0 Enter, 1 Esc, 2 Del, 3 Ins
  int line;
};
// Writes line n of the list at the cursor.
using DisplayFunc = std::function<void(int line)>;
void display_list(pc::Machine& m, const TwData& d, std::uint16_t list, const DisplayFunc& display_func);
ListChoice list_proc(pc::Machine& m, const TwData& d, std::uint16_t list, const DisplayFunc& display_func);

}  // namespace qv::tw
