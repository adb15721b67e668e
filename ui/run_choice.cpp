/*
 * Decides the run from the first argument and, for an activity, from the number of arguments too.
 * choose_run starts with an interactive choice and changes it only when a branch matches, so a
 * command line that fits none ends at the main menu.
 */
#include "ui/run_choice.h"

#include <string_view>

#include "common/dos_names.h"

namespace qv::ui {

const char* const quorvane_usage =
    "usage: quorvane [/s [LOGFILE] | /r | ACTIVITY]\n"
    "  /s [LOGFILE]  store mode: waits for the hub's calls on the port of qvsetup.cfg and serves\n"
    "                them until the hub ends the session; logs to LOGFILE (default: the log\n"
    "                name of qvsetup.cfg)\n"
    "  /r            rebuilds the keys of the four tables\n"
    "  ACTIVITY      runs the activity with that id and ends\n"
    "  (nothing)     the main menu\n"
    "The switches may also be written -s and -r. Store mode and a run end with the line\n"
    "\"Quorvane exited with ERRORLEVEL = n: text\"; n is the exit code, the failed status\n"
    "negated (0 on success). The tables, qvsetup.cfg and qvscreen.vvd are in the current folder.\n";

run_choice choose_run(int argc, const char* const* argv) {
  run_choice c;
  if (argc < 2) return c;
  const std::string_view first = argv[1];
  if (equal_nocase(first, "/s") || equal_nocase(first, "-s")) {
    c.kind = run_kind::store_mode;
    if (argc > 2) c.argument = std::string_view(argv[2]).substr(0, store_log_name_size - 1);
  } else if (equal_nocase(first, "/r") || equal_nocase(first, "-r")) {
    c.kind = run_kind::rebuild;
  } else if (argc == 2) {
    // A lone word that is no known switch lands here, even one that starts with a slash: /x
    // becomes the activity id /X. With two words, as in ABC DEF, the choice stays interactive.
    c.kind = run_kind::batch;
    c.argument = upper_ascii(first.substr(0, batch_id_length));
  }
  return c;
}

}  // namespace qv::ui
