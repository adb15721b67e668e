// The runs of quorvane that need nobody at the keyboard: store mode, the key rebuild and the
// batch run of one activity. Each ends the program through exit_with_status.
#pragma once

#include <string>

namespace qv::ui {

// Store mode logging to `log_name` (empty: the settings' log name); exits with the negated
// status and the exit line.
[[noreturn]] void run_store_mode(const std::string& log_name);
// Rebuilds the keys of the four tables; exits with 0, or 53 when a table failed. No exit line.
[[noreturn]] void run_rebuild();
// Runs the activity; exits with 53 and no exit line when the tables cannot be opened, else
// with the negated status of the run and the exit line.
[[noreturn]] void run_batch(const std::string& activity_id, bool database_failed);

}  // namespace qv::ui
