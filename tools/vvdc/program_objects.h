// What the program expects of its screen library: every object it loads, as which kind and
// with how large a record buffer, and every function name it binds, with the slot each
// belongs in.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "screenkit/object_records.h"
#include "tools/vvdc/library_source.h"

namespace qv::vvdc {

struct ProgramObject {
  const char* name;
  screenkit::ObjectKind kind;
  int buffer_size;  // bytes of the record buffer the program reads a form with; 0: none
};

std::span<const ProgramObject> program_objects();
const ProgramObject* find_program_object(std::string_view name);

// Where a stored function name is bound.
enum class Slot { form_exit, form_validator, field_entry, field_exit, field_validator, row_exit, menu_action, other };

struct BoundName {
  const char* name;
  Slot slot;
};

// The program's bound functions, in ASCII order of their names.
std::span<const BoundName> bound_names();

// Checks the program's expectations on a library source: every listed object present, every
// stored function name one the program binds and in the slot it belongs in, every menu
// target an object of the library. Appends a diagnostic for each fault.
void check_program(const LibrarySource& lib, Diagnostics& diags);

}  // namespace qv::vvdc
