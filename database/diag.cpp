/*
 * Formats printf-style messages and sends them one of two ways. Diagnostic notes go to the
 * installed hook, or else are appended to the file named by QV_DB_DIAG; fatal messages go through
 * stop, which ends the process. The hook, the handler and the allocation limit are plain globals,
 * so a setting affects every later call.
 */
#include "database/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qv::db {

namespace {

diag_hook g_diag = nullptr;
fatal_handler g_fatal = nullptr;
std::size_t g_alloc_limit = std::numeric_limits<std::size_t>::max();

std::string vformat(const char* format, va_list ap) {
  char small[512];
  va_list copy;
  // The first vsnprintf uses up its argument list, so it gets a copy and ap stays fresh for the
  // second pass.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  // A length of 511 still fits with its terminator; 512 takes the heap path, with 513 bytes
  // trimmed back to 512.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, ap);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

void log_to_file(const std::string& note) {
  static const char* path = std::getenv("QV_DB_DIAG");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", note.c_str());
    std::fclose(f);
  }
}

[[noreturn]] void stop(int code, const std::string& text) {
  // A handler may leave by throwing; if it returns, the process still exits.
  if (g_fatal) g_fatal(code, text);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::exit(code);
}

}  // namespace

void set_diag_hook(diag_hook hook) { g_diag = hook; }

int diag_note(const char* format, ...) {
  static const bool to_file = std::getenv("QV_DB_DIAG") != nullptr;
  // Skips the formatting when nobody listens.
  if (!g_diag && !to_file) return 1;
  va_list ap;
  va_start(ap, format);
  std::string note = vformat(format, ap);
  va_end(ap);
  if (g_diag) g_diag(note);
  else log_to_file(note);
  return 1;
}

void set_fatal_handler(fatal_handler handler) { g_fatal = handler; }

void fatal_error(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  stop(1, text + "\n");
}

void out_of_memory() { stop(255, "\nOut of memory"); }

void set_alloc_limit(std::size_t bytes) { g_alloc_limit = bytes; }
std::size_t alloc_limit() { return g_alloc_limit; }

}  // namespace qv::db
