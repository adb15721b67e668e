/*
 * Ends the process in a fixed order: the screen is restored before the exit line is printed, so
 * the line lands on the restored screen.
 */
#include "ui/exit_status.h"

#include <cstdio>
#include <cstdlib>

#include "platform/kit/kit_screen.h"
#include "records/db_tables.h"
#include "records/status_codes.h"
#include "screenkit/backdrop.h"

namespace qv::ui {

std::int16_t exit_message = 0;
cursor_position saved_cursor;

// Status -3 gives 3, while 0 and 5 both give 0.
int exit_code_of(int status) { return status < 0 ? -status : 0; }

void exit_with_status(int code) {
  screenkit::reset_font();
  records::db_shutdown();
  kit::kit_shutdown();
  kit::cursor_set(saved_cursor.row, saved_cursor.col);
  kit::screen_restore();
  if (exit_message) std::printf("Quorvane exited with ERRORLEVEL = %d: %s", code, records::status_text(-code));
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace qv::ui
