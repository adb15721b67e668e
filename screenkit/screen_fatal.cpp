/*
 * Ends the program after a failed screen call. screen_fatal builds a three-line report from the
 * kit's error number, the failed step and the caller's place, shows it in the error window if the
 * kit is running, and passes control to fatal_exit, which tidies up and exits. The report waits in
 * a shared state object between the two, so fatal_exit called on its own prints nothing.
 */
#include "screenkit/screen_fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kit/kit_error.h"
#include "platform/kit/kit_screen.h"
#include "screenkit/backdrop.h"
#include "screenkit/kit_calls.h"

namespace qv::screenkit {

const screen_error_row screen_error_table[10] = {
    {12, "Library file is corrupt"}, {15, "Library file is locked"}, {1, "Out of memory"},
    {3, "Error reading disk file"},  {10, "Keyword not found"},      {9, "File too large"},
    {5, "Error closing file"},       {2, "Error opening file"},      {4, "Error writing to file"},
    {0, nullptr},
};

kit::window* error_window = nullptr;

namespace {

// Characters of the step text that are kept, without the NUL; vsnprintf cuts off a longer one.
constexpr std::size_t step_limit = 83;

struct FatalState {
  fatal_cleanup_fn cleanup = nullptr;
  std::string report;  // what the error window showed, for standard error
};

FatalState& fatal_state() {
  // Built on first use, so a cleanup can be registered even while other static objects are being
  // set up.
  static FatalState s;
  return s;
}

}  // namespace

const char* screen_error_text(int number) {
  const screen_error_row* row = screen_error_table;
  while (row->text != nullptr && row->number != number) ++row;
  return row->text != nullptr ? row->text : "Unspecified Error";
}

void define_error_window(int line, const char* module) {
  error_window = must_define_window(-1, -1, 7, 40, 0x18, kit::border_style(3), line, module);
}

// There is one slot: a second registration replaces the first, and null clears it.
void set_fatal_cleanup(fatal_cleanup_fn fn) { fatal_state().cleanup = fn; }

void screen_fatal(int line, const char* module, const char* format, ...) {
  char step[step_limit + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(step, sizeof step, format, args);
  va_end(args);

  // Taken before the window calls below, which could change the kit's error number.
  const int number = kit::kit_error;
  char lines[3][160];
  std::snprintf(lines[0], sizeof lines[0], "Error %d: %s", number, screen_error_text(number));
  std::snprintf(lines[1], sizeof lines[1], "%s", step);
  std::snprintf(lines[2], sizeof lines[2], "In module %s line %d", module ? module : "?", line);
  // Stored before anything is drawn, so the report reaches standard error even when the kit is not
  // started or the window cannot be shown.
  fatal_state().report = std::string(lines[0]) + "\n" + lines[1] + "\n" + lines[2] + "\n";

  if (kit::kit_started()) {
    kit::screen_restore();
    if (error_window && kit::win_show(error_window)) {
      kit::win_printf(error_window, " %s\n", lines[0]);
      kit::win_printf(error_window, " %s\n", lines[1]);
      kit::win_printf(error_window, " %s\n", lines[2]);
      kit::screen_refresh();
    }
  }
  fatal_exit();
}

void fatal_exit() {
  reset_font();
  if (fatal_state().cleanup) fatal_state().cleanup();
  kit::kit_shutdown();
  // The terminal is back in the shell's hands: the report would vanish with the screen.
  if (!fatal_state().report.empty()) std::fputs(fatal_state().report.c_str(), stderr);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace qv::screenkit
