// The engine's small services: the silent diagnostic hook, the fatal stop and the allocator
// that ends the program when memory runs out.
#pragma once

#include <cstddef>
#include <string>

namespace qv::db {

// Receives every diagnostic note of the engine and its layer. The notes are never shown to the
// user; with no hook registered they are dropped (unless QV_DB_DIAG names a file to append to).
using diag_hook = void (*)(const std::string& note);
void set_diag_hook(diag_hook hook);

// Sends a formatted note to the hook; returns 1.
int diag_note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the program: by default writes the text on standard error, flushes it and exits with the
// code. A test may register a handler of its own; if that returns, the program still exits.
using fatal_handler = void (*)(int exit_code, const std::string& text);
void set_fatal_handler(fatal_handler handler);

// The fatal stop of an inconsistency: the formatted text and a newline, exit code 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Running out of memory: "\nOut of memory", exit code 255.
[[noreturn]] void out_of_memory();

// Largest single block the engine may take; a bigger request counts as running out of memory.
// Only tests lower it.
void set_alloc_limit(std::size_t bytes);
std::size_t alloc_limit();

}  // namespace qv::db
