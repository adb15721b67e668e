// The interactive run of quorvane: the main menu and its forms, for an operator at the
// terminal. Start-up has run; the run ends the program through exit_with_status: 0 when the
// menu is left, 1 when the database failed to start (after the screens were loaded) or when
// there is no terminal to run on.
#pragma once

#include "ui/start_up.h"

namespace qv::ui {

[[noreturn]] void interactive_run(const started& start);

}  // namespace qv::ui
