// The program's functions by the names that the screen library stores (ui/bound_names.h), in
// ASCII order of the names and ended by an entry whose name and function are null. Forms and
// menus are read with it, and the reader binds every stored name to its function.
#pragma once

#include <cstddef>

#include "screenkit/function_table.h"

namespace qv::ui {

inline constexpr std::size_t bound_function_count = 44;
extern const screenkit::function_entry function_table[bound_function_count + 1];

}  // namespace qv::ui
