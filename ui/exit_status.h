// The end of every run of quorvane: the screen given back, the database closed, the cursor put
// back, the exit line when the run asks for one, and the exit code.
#pragma once

#include <cstdint>

namespace qv::ui {

// Set on the store-mode path and after a batch run: exit_with_status then prints
// "Quorvane exited with ERRORLEVEL = <code>: <text of the status -code>", without a line end.
extern std::int16_t exit_message;

// The hardware cursor as start-up found it.
struct cursor_position {
  int row = 0;
  int col = 0;
};
extern cursor_position saved_cursor;

// The exit code of a run's status: the status negated when negative, else 0.
int exit_code_of(int status);

[[noreturn]] void exit_with_status(int code);

}  // namespace qv::ui
