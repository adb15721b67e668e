/*
 * Brings the program to a painted screen with its database initialised, in a fixed order: the
 * kit's screen comes first, since the error window, the key table and the backdrop work through
 * it. A screen that cannot start ends the program here, while a database failure is only recorded
 * in the returned struct, for the caller to judge.
 */
#include "ui/start_up.h"

#include <cstdio>
#include <cstdlib>

#include "engine/engine_state.h"
#include "platform/kit/kit_error.h"
#include "platform/kit/kit_events.h"
#include "platform/kit/kit_screen.h"
#include "records/app_state.h"
#include "records/db_error_box.h"
#include "records/db_status_texts.h"
#include "records/db_tables.h"
#include "records/message_boxes.h"
#include "screenkit/backdrop.h"
#include "screenkit/library.h"
#include "screenkit/screen_fatal.h"
#include "ui/exit_status.h"
#include "ui/unattended_screen.h"

namespace qv::ui {
namespace {

constexpr kit::key_code key_f7 = 321, key_f8 = 322;

// Without a terminal nobody sees the database error box: its report goes to standard error
// as well.
void report_db_error_unattended(int step, db::io_status status, const char* base_name) {
  // The step indexes the table of step texts, so one outside 0 to 4 is reported with the text of
  // step 0.
  std::fprintf(stderr, "quorvane: %s %s failed: %s (%d)\n", base_name ? base_name : "",
               records::db_error_steps[step >= 0 && step <= 4 ? step : 0], records::db_status_text(status),
               static_cast<int>(status));
  records::show_db_error(step, status, base_name);
}

}  // namespace

started start_up() {
  if (!start_screen()) {
    std::fprintf(stderr, "quorvane: the screen cannot be started: %s\n", screenkit::screen_error_text(kit::kit_error));
    std::exit(1);
  }
  screenkit::define_error_window(__LINE__, start_module);
  engine::qvc_init();
  // The library's read lock guarded the engine's reads above; the program reads alone.
  screenkit::set_library_locking(false);
  kit::event_table* form_keys = kit::evt_kit_table(kit::kit_table::form);
  kit::evt_key_bind(form_keys, key_f8, nullptr);
  kit::evt_key_bind(form_keys, key_f7, nullptr);
  // Read before the backdrop is painted, so that saved_cursor keeps the position from before the
  // drawing.
  kit::cursor_get(saved_cursor.row, saved_cursor.col);
  screenkit::paint_backdrop();
  started s;
  s.title = records::title_line(7, 1.0);
  records::allocate_app_state(__LINE__, start_module);
  s.database_failed = records::db_init() != 0;
  records::register_screen_hooks();
  if (unattended()) records::set_db_error_reporter(report_db_error_unattended);
  return s;
}

}  // namespace qv::ui
