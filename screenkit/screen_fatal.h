// The end of the program after a failed screen operation: the report in the error window
// (and on standard error, since the terminal is given back before the program ends), then
// exit code 1.
#pragma once

#include <cstdint>

#include "platform/kit/kit_window.h"

namespace qv::screenkit {

struct screen_error_row {
  std::int16_t number;
  const char* text;  // null ends the table
};

// The kit error numbers with a text of their own, ended by {0, null}.
extern const screen_error_row screen_error_table[10];

// The text of a kit error number; "Unspecified Error" for one the table lacks (0 included).
const char* screen_error_text(int number);

// The window the report is written in: defined at start-up, shown only by screen_fatal.
extern kit::window* error_window;
// Defines error_window as start-up does: centred, 7 x 40, attribute 18h, solid-block border.
void define_error_window(int line, const char* module);

// What fatal_exit runs before the kit is shut down: closing the database files and freeing
// the record buffers (registered by the layer that owns them; nothing when none is).
using fatal_cleanup_fn = void (*)();
void set_fatal_cleanup(fatal_cleanup_fn fn);

// Reports a failed kit call (kit_error, the step formatted from `format` and its arguments,
// the caller's module and line) and ends the program. The format is always one of the
// wrappers' own step texts; names and paths come in as arguments.
[[noreturn]] void screen_fatal(int line, const char* module, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Reloads the ROM font, runs the cleanup, shuts the kit down, writes the pending report to
// standard error and exits with code 1.
[[noreturn]] void fatal_exit();

}  // namespace qv::screenkit
