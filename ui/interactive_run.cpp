/*
 * Carries the operator's run from its terminal check to the exit status: keys are bound, screens
 * loaded, the menu run, then everything is given back. No path returns to the caller.
 */
#include "ui/interactive_run.h"

#include <cstdio>

#include "platform/kit/kit_screen.h"
#include "platform/kit/kit_window.h"
#include "records/app_state.h"
#include "records/record_forms.h"
#include "screenkit/kit_calls.h"
#include "ui/exit_status.h"
#include "ui/global_keys.h"
#include "ui/interactive_objects.h"
#include "ui/unattended_screen.h"

namespace qv::ui {

void interactive_run(const started& start) {
  // Without a terminal nobody could answer the menu.
  if (unattended()) {
    std::fputs("quorvane: the main menu needs a terminal; without one, give it /s, /r or an activity id\n", stderr);
    exit_with_status(1);
  }
  records::page_request = 0;
  bind_global_keys();
  load_interactive_objects();
  if (start.database_failed) exit_with_status(1);
  records::app_state& a = records::app();
  screenkit::must_run_menu(0, a.main_menu, __LINE__, start_module);
  kit::win_remove(start.title);
  // The forms are freed while the application state still holds their pointers; the state itself
  // goes next.
  free_interactive_objects();
  records::free_app_state();
  kit::screen_restore();
  exit_with_status(0);
}

}  // namespace qv::ui
