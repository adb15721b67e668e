// Forms, menus and windows built from the screen library's objects through the kit's
// building operations, with their stored function names bound through a function table.
//
// A read takes the library's lock for its length (unless the library is read-only, locking
// is off, or the handle holds it already), reads the object's records whole, checks them,
// and only then builds. Nothing partly built survives a failure, and the lock is always
// released; the result is null with kit_error set (12 for a damaged object or a refused
// building step, 1 when memory ran out, 15 when the library stayed locked, the kit's own
// number when a record buffer is too small).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/kit/kit_form.h"
#include "platform/kit/memory_file.h"
#include "screenkit/function_table.h"
#include "screenkit/library.h"
#include "screenkit/object_records.h"

namespace qv::screenkit {

// A data form; each of buffer, table and choices is bound when given (an empty buffer span
// means none).
kit::form* lib_read_form(std::string_view name, std::span<std::uint8_t> buffer, const function_entry* table,
                         kit::memory_file* choices, library& lib);

// A menu. Mode 1 reads a top-level menu with the sub-menus its items load. A sub-menu that
// leads back to a menu being read makes the read fail (kit error 12).
kit::form* dl_mnget(std::string_view name, int mode, const function_entry* table, library& lib);

// A window; with a table its two window functions are bound.
kit::window* lib_read_window(std::string_view name, const function_entry* table, library& lib);

// The object of `name` built as `kind`: the form or menu, or for a window null and the
// window in `win`.
kit::form* _lfmget(std::string_view name, ObjectKind kind, library& lib, kit::window** win);

}  // namespace qv::screenkit
