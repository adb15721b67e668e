// Which run the command line of quorvane asks for. The first argument is compared ignoring
// case:
//   /s or -s [log file]   store mode, logging to the file (none: the settings' log name)
//   /r or -r ...          the rebuild of the database keys; further arguments are ignored
//   ACTIVITY              a batch run of the activity with that id (exactly one argument)
//   (none, or two or more arguments whose first is no switch)   the interactive main menu
#pragma once

#include <string>

namespace qv::ui {

enum class run_kind { store_mode, rebuild, batch, interactive };

struct run_choice {
  run_kind kind = run_kind::interactive;
  std::string argument;  // the store-mode log name, or the activity id
};

inline constexpr std::size_t store_log_name_size = 80;  // 79 characters and the end mark
inline constexpr std::size_t batch_id_length = 9;

// The run of a command line (argv[0] is the program). The batch id is the argument's first
// 9 characters in capitals; the log name is cut to 79 characters.
run_choice choose_run(int argc, const char* const* argv);

// The usage text that --help prints.
extern const char* const quorvane_usage;

}  // namespace qv::ui
