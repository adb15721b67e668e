// What the pop-up and the macro prompts show. Line breaks are CR LF.
#pragma once

#include <string_view>

namespace qv::tw::text {

// Bytes 1Bh and 1Ah are the left and right arrows of the PC character set, so they must reach the
// screen as characters, not as control codes.
inline constexpr std::string_view menu_help = "\x1B\x1A to move highlight   ENTER to select option   ESC to exit";
inline constexpr std::string_view alarm_help =
    "\x18\x19 to move highlight    ENTER to add/edit alarm    Del to delete alarm    ESC to exit";
inline constexpr std::string_view file_help = "Enter a valid DOS filename.  You may need to specify the full path.";
inline constexpr std::string_view time_help = "Enter a valid military time in HH:MM format. Example:  01:30";
inline constexpr std::string_view mode_help = "Press space bar to toggle keystroke lapse timing";
// The closing CR LF puts the cursor at the start of the next row, where input_file then opens the
// entry.
inline constexpr std::string_view play_file_msg = "Enter the name of the file you wish to play back:\r\n";
inline constexpr std::string_view record_file_msg = "Enter the name of the file you wish to record keystrokes to:\r\n";
inline constexpr std::string_view yes_item = "Yes";
// Padded to the width of "Yes", so that the text after it keeps its column whichever value is
// shown.
inline constexpr std::string_view no_item = "No ";
// This label and the next are 9 characters each; update_status counts on that width when it places
// them.
inline constexpr std::string_view time_key_msg = " \xBA Time: ";
inline constexpr std::string_view wait_key_msg = " \xBA Wait: ";
// The bars stand in columns 5, 13 and 20. A hex escape takes in every hex digit after it, so the
// space before "File" also keeps its F out of the code.
inline constexpr std::string_view alarm_view_header = "Slot \xB3 Time  \xB3 Mode \xB3 File\r\n";

inline constexpr std::string_view press_macro_key_msg = "Press the macro key to be defined now.";
// Shown with press_macro_key_msg after it. It names F9 whatever hot-key set is in use.
inline constexpr std::string_view macro_key_msg =
    "Macro record:\r\n"
    "Once you specify the macro key, all keys typed will be recorded until\r\n"
    "you press CTRL + LEFT_SHIFT + F9 to end the recording.\r\n"
    "\r\n";
inline constexpr std::string_view table_save_msg = "Enter the name of the file you want to record the macro table to:\r\n";
inline constexpr std::string_view table_load_msg = "Enter the name of the macro table file you want to load:\r\n";
inline constexpr std::string_view key_load_msg = "Enter the name of the keyfile you want to load into a macro:\r\n";

}  // namespace qv::tw::text
