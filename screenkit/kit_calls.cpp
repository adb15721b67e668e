/*
 * Wraps kit and library calls so that a zero or null result goes to screen_fatal instead of back
 * to the caller. Steps with a fixed description pass their result through one shared template.
 * Those that must name a path or an object test the result themselves, because the message needs
 * an argument. Pointers, counts and event codes are all judged by the same test for zero.
 */
#include "screenkit/kit_calls.h"

#include "platform/kit/kit_screen.h"
#include "screenkit/library_objects.h"
#include "screenkit/screen_fatal.h"

namespace qv::screenkit {

namespace {

// The "%.*s" format takes its precision as an int. Passing the length is necessary because a
// string_view need not end in a NUL.
int name_length(std::string_view s) { return static_cast<int>(s.size()); }

// The result of a wrapper whose step needs no argument: handed back, or the program ends.
template <class T>
T checked(T result, int line, const char* module, const char* step) {
  // `!result` covers a null raw pointer, an empty unique_ptr, a zero int and a zero event code
  // alike. The step goes in as an argument to "%s", so a percent sign in it would be printed, not
  // interpreted.
  if (!result) screen_fatal(line, module, "%s", step);
  // Returning the by-value parameter moves it, which is what lets a unique_ptr pass through here.
  return result;
}

}  // namespace

std::unique_ptr<library> must_open_library(const std::string& path, int line, const char* module) {
  auto lib = dl_open(path);
  if (!lib) screen_fatal(line, module, "Opening library %s", path.c_str());
  return lib;
}

kit::form* must_read_form(std::string_view name, std::span<std::uint8_t> buffer, const function_entry* table,
                          kit::memory_file* choices, library& lib, int line, const char* module) {
  // `buffer`, `table` and `choices` are passed on untested; only the returned form is checked.
  kit::form* f = lib_read_form(name, buffer, table, choices, lib);
  if (!f) screen_fatal(line, module, "Reading data form %.*s", name_length(name), name.data());
  return f;
}

kit::form* must_read_menu(std::string_view name, int mode, const function_entry* table, library& lib, int line,
                          const char* module) {
  kit::form* m = dl_mnget(name, mode, table, lib);
  if (!m) screen_fatal(line, module, "Reading menu form %.*s", name_length(name), name.data());
  return m;
}

kit::window* must_read_window(std::string_view name, const function_entry* table, library& lib, int line,
                              const char* module) {
  kit::window* w = lib_read_window(name, table, lib);
  if (!w) screen_fatal(line, module, "Reading window %.*s", name_length(name), name.data());
  return w;
}

kit::event_table* must_define_event_table(int slots, kit::event_table* parent, int line, const char* module) {
  return checked(kit::evt_table_define(slots, parent), line, module, "Defining an event table");
}

int must_display_form(kit::form* f, int line, const char* module) {
  return checked(kit::fm_up(f), line, module, "Displaying form");
}

kit::event_code must_run_form(int start, kit::form* f, int line, const char* module) {
  // An event code of zero counts as failure, so callers receive nonzero codes only.
  return checked(kit::form_run(start, f), line, module, "Processing form");
}

kit::event_code must_process_form(int start, kit::form* f, int line, const char* module) {
  // The step text is the same as in must_run_form, so only the line and module in the message tell
  // the two apart.
  return checked(kit::form_process(start, f), line, module, "Processing form");
}

kit::event_code must_run_menu(int start, kit::form* menu, int line, const char* module) {
  return checked(kit::menu_run(start, menu), line, module, "Processing menu");
}

// The size is 16 bits wide: a larger value is cut before the call, so 65536 would arrive as 0.
std::uint8_t* must_alloc(std::uint16_t bytes, int line, const char* module) {
  return checked(kit::mem_get(bytes), line, module, "Allocating memory");
}

std::unique_ptr<kit::memory_file> must_define_memfile(std::uint16_t rows, std::uint16_t width, int line,
                                                      const char* module) {
  return checked(kit::memfile_define(rows, width), line, module, "Defining a memory file");
}

int must_read_memfile(const std::string& path, kit::memory_file& mf, int line, const char* module) {
  const int r = kit::mf_rd(path, mf);
  // Tested here rather than through `checked`, so that the message can name the file.
  if (r == 0) screen_fatal(line, module, "Reading file %s", path.c_str());
  return r;
}

int must_save_window(kit::window* w, int line, const char* module) {
  return checked(kit::win_save_image(w), line, module, "Save window image");
}

kit::window* must_define_window(int row, int col, int rows, int cols, std::uint8_t attr,
                                const kit::border_chars* border, int line, const char* module) {
  return checked(kit::win_define(row, col, rows, cols, attr, border), line, module, "Defining window");
}

int must_show_window(kit::window* w, int line, const char* module) {
  return checked(kit::win_show(w), line, module, "Displaying window");
}

}  // namespace qv::screenkit
