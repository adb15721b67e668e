// What the command-line part says. Each message is printed with CR LF after it.
#pragma once

#include <string_view>

namespace qv::tw::msg {

inline constexpr std::string_view signature = "Tapwright  Keystroke Recorder and Macro Player 1.00";

inline constexpr std::string_view res_msg = "Tapwright now resident.";
inline constexpr std::string_view no_load = "Tapwright resident.";
inline constexpr std::string_view not_res = "Tapwright not resident.";
inline constexpr std::string_view hot_key_msg = "Interactive code resident.";
inline constexpr std::string_view unload_ok = "Tapwright unloaded.";
inline constexpr std::string_view already_here = "Tapwright is already loaded.";
inline constexpr std::string_view bad_switch = "\aInvalid switch.";
inline constexpr std::string_view no_file = "\aNo file name specified";
inline constexpr std::string_view no_alarms = "\aAlarm list full. Cannot add any more.";
// The slot count's two digits follow, then ".".
inline constexpr std::string_view bad_slot = "\aInvalid alarm slot number\r\nMust be between 01 and ";
inline constexpr std::string_view bad_hot_key_set = "Invalid hot key set.";
inline constexpr std::string_view cant_play = "Cannot play back file.";
inline constexpr std::string_view cant_record = "Cannot record.";
// The macro table is loaded and saved only while the resident is idle.
inline constexpr std::string_view cant_load_table = "Cannot load macro table.";
inline constexpr std::string_view cant_save_table = "Cannot save macro table.";
inline constexpr std::string_view bad_time = "Invalid time, must be in HH:MM format";
inline constexpr std::string_view play_msg = "Playing keyfile: ";
inline constexpr std::string_view record_msg = "Recording keyfile: ";
inline constexpr std::string_view list_msg =
    "Alarm list:\r\n\r\nSlot  Time   File\r\n----  -----  -------------------------------------------";
// A name that would not fit the 80-byte name field with its extension.
inline constexpr std::string_view name_too_long = "\aFile name too long.";
// Unloading would leave a vector pointing into freed memory, or a job half done.
inline constexpr std::string_view cant_unload_hooked =
    "Tapwright cannot be unloaded: another program has hooked its interrupts since.";
inline constexpr std::string_view cant_unload_busy = "Tapwright cannot be unloaded while it records or plays a keyfile.";

inline constexpr std::string_view help_msg[] = {
    "Tapwright  Keystroke Recorder and Macro Player 1.00",
    "Syntax: TW [-q] [-i] [-c] [-w] [-h #] [command]",
    "   -q           Quiet screen output       -c[-]           Turn clock on/off",
    "   -i           Interactive mode          -w[-]           Set WAIT mode on/off",
    "   -h #  To re-assign hot keys use #: 0=F9/F10  1=F1/F2  2=1/2  3=Q/W  4=Z/X",
    "",
    "Valid commands are:",
    "   -r[t] file   Record keys to file       -aa[t] TM file  Add an alarm         ",
    "   -re          End keystroke record      -al             List current alarms",
    "   -p[t] file   Play back keyfile         -ad #           Delete an alarm",
    "   -ms   file   Save macro table file     -u              Unload Tapwright",
    "   -ml   file   Load macro table file",
    "",
    "             \"TM\" is time of day, using HH:MM in a 24-hour format",
    "        Append \"t\" to the commands -r, -p, and -aa to enable time lapses",
    "",
    "",
};

}  // namespace qv::tw::msg
