// The compiled library read back the way the program reads it: the screen kit started on a
// memory screen, every object the program loads built as its kind through the library reader,
// and each data form's record layout compared with the record buffer the program reads it with.
#pragma once

#include <string>

#include "tools/vvdc/library_source.h"

namespace qv::vvdc {

void check_loads(const std::string& library_path, Diagnostics& diags);

}  // namespace qv::vvdc
