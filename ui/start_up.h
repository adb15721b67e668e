// The start-up of quorvane that every run shares: the screen kit (on the terminal, or on a
// memory screen when there is none), the error window, the polling engine, the backdrop and
// title, the application state and the database.
#pragma once

namespace qv::ui {

// The module name that start-up's kit calls give to the fatal report.
inline constexpr const char* start_module = "qvdemo";

// Runs start-up; a failing kit call ends the program with exit code 1. True when the
// database failed to start (only the interactive run consults it).
bool start_up();

}  // namespace qv::ui
