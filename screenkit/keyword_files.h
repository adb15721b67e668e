// Start-up's hand-over of the keyword text files: the help text to the kit's help window and
// the choice lists to the forms that use them.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/memory_file.h"

namespace qv::screenkit {

inline constexpr const char* help_file_name = "qvhelp.txt";
inline constexpr const char* choice_file_name = "qv.chc";
inline constexpr std::uint16_t help_rows = 150;
inline constexpr std::uint16_t help_width = 512;
inline constexpr std::uint16_t choice_rows = 50;
inline constexpr std::uint16_t choice_width = 80;

// A help memory file of `rows` rows of 512 characters read from `path` and made the help
// window's text; null when it cannot be read (the program then runs without help text). The
// memory file stays until the program ends.
kit::memory_file* help_load(const std::string& path, std::uint16_t rows);

// The help text as start-up hands it over: "qvhelp.txt" in 150 rows, the option that lets
// the help view scroll one row further, and the help window's title " Help Information ".
kit::memory_file* load_help_text(const std::string& path = help_file_name);

// The choice lists: "qv.chc" in 50 rows of 80 characters; failing to read it is fatal.
std::unique_ptr<kit::memory_file> load_choice_file(int line, const char* module,
                                                   const std::string& path = choice_file_name);

}  // namespace qv::screenkit
