// The guarded kit calls. Each makes exactly one call and hands its result back unchanged; a
// zero or null result ends the program through screen_fatal, with the step the wrapper names
// and the caller's source line and module. Callers never test the results.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/kit/kit_events.h"
#include "platform/kit/kit_form.h"
#include "platform/kit/kit_window.h"
#include "platform/kit/memory_file.h"
#include "screenkit/function_table.h"
#include "screenkit/library.h"

namespace qv::screenkit {

std::unique_ptr<library> must_open_library(const std::string& path, int line, const char* module);
kit::form* must_read_form(std::string_view name, std::span<std::uint8_t> buffer, const function_entry* table,
                          kit::memory_file* choices, library& lib, int line, const char* module);
kit::form* must_read_menu(std::string_view name, int mode, const function_entry* table, library& lib, int line,
                          const char* module);
kit::window* must_read_window(std::string_view name, const function_entry* table, library& lib, int line,
                              const char* module);
kit::event_table* must_define_event_table(int slots, kit::event_table* parent, int line, const char* module);
int must_display_form(kit::form* f, int line, const char* module);
kit::event_code must_run_form(int start, kit::form* f, int line, const char* module);
kit::event_code must_process_form(int start, kit::form* f, int line, const char* module);
kit::event_code must_run_menu(int start, kit::form* menu, int line, const char* module);
std::uint8_t* must_alloc(std::uint16_t bytes, int line, const char* module);
std::unique_ptr<kit::memory_file> must_define_memfile(std::uint16_t rows, std::uint16_t width, int line,
                                                      const char* module);
int must_read_memfile(const std::string& path, kit::memory_file& mf, int line, const char* module);
int must_save_window(kit::window* w, int line, const char* module);
kit::window* must_define_window(int row, int col, int rows, int cols, std::uint8_t attr,
                                const kit::border_chars* border, int line, const char* module);
int must_show_window(kit::window* w, int line, const char* module);

}  // namespace qv::screenkit
