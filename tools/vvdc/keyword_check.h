// A check of a library source against its keyword text files: every help keyword that names
// a block of the help text, the kit's own default keywords among them, has that block, and
// every choice list's keyword has a block of rows in the choice file.
#pragma once

#include <string>

#include "tools/vvdc/library_source.h"

namespace qv::vvdc {

// Either path may be empty to leave that file's check out.
void check_keywords(const LibrarySource& lib, const std::string& help_path, const std::string& choice_path,
                    Diagnostics& diags);

}  // namespace qv::vvdc
