// The readable source of a screen library, and the same text printed back from a library.
//
// One record per line (a line ending in "\" goes on with the next); "#" starts a comment.
// A line is a record keyword and its fields, each `name=value` or, from the first field on,
// a bare value. Fields left out are zero or empty. Values: integers (decimal, 0x hex or a
// character 'c'), strings "..." (with \" \\ \n \r \t \xHH; "X"*25 repeats one 25 times), raw
// bytes x"0F 70 ..." (the rest of the field zero). The item kind may be named: field, text, line, box, region, textarea.
//
//   header ...                      library header (flags=0x200: never locked)
//   attributes mono=x"..." color=x"..."   the attribute tables; attributes2, attribute_names
//   object "name" [flags=0x20]      a directory entry and its object, up to "end"
//     start / frame / head          the object's first three records
//     shadow / style / inner / skip17 / skip7    window records, before the items
//     item <kind> top= left= bottom= right= ...  an item head, then its records:
//       field ...  picture "..."  text "..."  region ...
//       choice ...  range ...  extension ...  skip13 "..."
//     endregion                     closes the items of a region
//   end                             object end
//
// Offsets, name lengths, item counts, nested counts, pool sizes and the head's name are
// worked out by the compiler and cannot be given.
#pragma once

#include <string>
#include <string_view>

#include "tools/vvdc/library_source.h"

namespace qv::vvdc {

// Parses a source text. False with diagnostics (line and message) on any fault.
bool parse_library_text(std::string_view text, LibrarySource& lib, Diagnostics& diags);

// Prints a library as source text; compiling the text gives the library's bytes again.
std::string print_library_text(const LibrarySource& lib);

}  // namespace qv::vvdc
