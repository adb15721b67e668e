// A library source turned into the bytes of a library file, and a library file read back
// into a source (for the dump).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vvdc/library_source.h"

namespace qv::vvdc {

// Fills in the worked-out values of `lib` and encodes it. False with diagnostics when a
// name is empty, too long or repeated, or a string is longer than its field allows.
bool compile_image(LibrarySource& lib, std::vector<std::uint8_t>& out, Diagnostics& diags);

// The worked-out values of one object: item count, nested counts, pool sizes, head name.
void derive_object(SourceObject& object);

// Reads a library file into a source. False with diagnostics when the file cannot be read:
// the system's reason, or what is wrong with it, for the caller to put after its name.
bool read_image(const std::string& path, LibrarySource& lib, Diagnostics& diags);

}  // namespace qv::vvdc
