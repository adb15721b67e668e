// The start-up of quorvane that every run shares: the screen kit (on the terminal, or on a
// memory screen when there is none), the error window, the polling engine, the backdrop and
// title, the application state and the database.
#pragma once

#include "platform/kit/kit_window.h"

namespace qv::ui {

// The module name that start-up's kit calls give to the fatal report.
inline constexpr const char* start_module = "qvdemo";

struct started {
  bool database_failed = false;  // only the interactive run consults it
  kit::window* title = nullptr;  // the title line, up for the whole run
};

// Runs start-up; a failing kit call ends the program with exit code 1.
started start_up();

}  // namespace qv::ui
