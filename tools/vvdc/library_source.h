// A whole screen library as the compiler holds it: the header, the attribute area and the
// objects in directory order. Values the compiler works out itself (offsets, name lengths,
// item counts, nested counts, pool sizes, the head's name) are filled in when it writes.
#pragma once

#include <string>
#include <vector>

#include "screenkit/library_format.h"
#include "screenkit/object_records.h"

namespace qv::vvdc {

struct SourceObject {
  std::string name;
  screenkit::DirectoryEntry entry;  // flags, owner and the two unused fields as given
  screenkit::ObjectRecords records;
  int line = 0;                     // where the object starts in the source text
};

struct LibrarySource {
  screenkit::Header header;
  screenkit::AttributeRecord attributes;
  screenkit::AttributeRecord attributes2;
  screenkit::AttributeNames attribute_names;
  std::vector<SourceObject> objects;
};

// One message of the compiler: a line of the source (0 when none) and its text.
struct Diagnostic {
  int line = 0;
  std::string text;
};
using Diagnostics = std::vector<Diagnostic>;

}  // namespace qv::vvdc
