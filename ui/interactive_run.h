// The interactive run of quorvane: the main menu and its forms, for an operator at the
// terminal. Start-up has run; the run ends the program through exit_with_status.
#pragma once

namespace qv::ui {

[[noreturn]] void interactive_run(bool database_failed);

}  // namespace qv::ui
