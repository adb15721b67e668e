// The centred message and yes/no boxes, the "No more ... on file" box, the spaced-out status
// line and the title line. Texts are shown as they are, never used as format strings, so an
// id the operator typed cannot change what is shown.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/kit/kit_types.h"
#include "platform/kit/kit_window.h"

namespace qv::records {

// The second line of a box by mode: "Press any key ..." for 0 and the yes/no line for 1 and 2,
// whose last character is set to "N" (mode 1) or "Y" (mode 2) before each box.
extern const char* const box_second_lines[2];
extern char yes_no_line[9];

// Key codes (ended by 0) that also answer yes; set only while ask_default_yes runs.
extern const kit::key_code* extra_yes_keys;

extern const char* const table_plurals[3];

// The boxes' window: attribute 18h, solid-block border, the kit's drop shadow.
inline constexpr std::uint8_t box_attr = 0x18;

// Mode 0 returns the key that closed the box; modes 1 and 2 return 1 for yes, 0 for no.
int message_box(std::string_view text, int mode);
int show_message(std::string_view text);
int ask_default_no(std::string_view text);
int ask_default_yes(std::string_view text);
// Waits until a key decides: extra yes keys and Y/y yes; Enter, Escape, N/n no.
int yes_no_key();

// "No more Stores on file" (table 0, 1 or 2), closed by Enter only; returns its inner width.
int no_more_records(int table);

// A three-row window with the text spaced out ("L o a d i n g"), left on the screen for the
// caller to hide and remove.
kit::window* status_line(int row, int col, std::string_view text);

// The product name and version across the top line of the screen.
kit::window* title_line(int col, double version);

}  // namespace qv::records
