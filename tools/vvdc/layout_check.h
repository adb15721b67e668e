// A check of the designs in a library source: every text, field, line, box and region lies
// inside its object's content area (the frame less its border, or the virtual area), and every
// region cell inside its region.
#pragma once

#include "tools/vvdc/library_source.h"

namespace qv::vvdc {

void check_layout(const LibrarySource& lib, Diagnostics& diags);

}  // namespace qv::vvdc
