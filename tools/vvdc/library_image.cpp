/*
 * Turns a library source into the bytes of a library file and back. compile_image works out the
 * derived values, checks each object, encodes the bodies and only then writes header, directory,
 * attribute area and bodies, because the directory holds offsets that depend on the bodies' sizes.
 * read_image follows the same layout from the header on, first collecting the directory and then
 * seeking to each object. Both report through the diagnostics, and derive_object is shared with
 * the text printer.
 */
#include "tools/vvdc/library_image.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/file_problem.h"
#include "screenkit/library_file.h"
#include "screenkit/object_checks.h"
#include "screenkit/record_codec.h"

namespace qv::vvdc {

using namespace qv::screenkit;

namespace {

// The count is set at every level: a region gets the number from count_items over its cells,
// anything else 0, whatever was there before.
void derive_nested(std::vector<ItemRecords>& items) {
  for (auto& it : items) {
    it.head.nested = it.head.kind == item_region ? static_cast<std::int16_t>(count_items(it.nested)) : 0;
    derive_nested(it.nested);
  }
}

// Bytes one directory entry takes in the file. It must equal what append_record writes for an
// entry, or the attribute area and all bodies would lie elsewhere than the offsets say.
constexpr std::size_t entry_size = 40;

// What a reader's status says about the file, in words.
std::string damage(int st) {
  switch (st) {
    case st_eof: return "the file ends before it";
    case st_read: return "a record there is cut short";
    case st_wrong_kind: return "another kind of record stands there";
    case st_seek: return "it lies beyond the end of the file";
    case st_build: return "a record there is damaged";
    default: return "unreadable (reader status " + std::to_string(st) + ")";
  }
}

}  // namespace

void derive_object(SourceObject& o) {
  ObjectRecords& r = o.records;
  // The object's name is the one source of the head's name, so the two cannot differ in a written
  // file.
  r.head.name.bytes = o.name;
  r.head.item_count = static_cast<std::int16_t>(count_items(r.items));
  derive_nested(r.items);
  // The object does not say how it will be read: the pools take what a data form or a menu
  // would keep, whichever is more (a window keeps no more than a form in the two together).
  const PoolNeeds form = pool_needs(r, ObjectKind::form);
  const PoolNeeds menu = pool_needs(r, ObjectKind::menu);
  // Each pool takes its own maximum: needs of 100 and 20 as a form, 60 and 30 as a menu, give 100
  // and 30.
  r.head.pool1 = static_cast<std::int16_t>(std::max(form.pool1, menu.pool1));
  r.head.pool2 = static_cast<std::int16_t>(std::max(form.pool2, menu.pool2));
}

bool compile_image(LibrarySource& lib, std::vector<std::uint8_t>& out, Diagnostics& diags) {
  // diags may already hold messages of the caller; success is judged by whether this call added
  // one.
  const std::size_t before = diags.size();
  std::set<std::string> live_names;
  for (auto& o : lib.objects) {
    if (o.name.empty() || o.name.size() > max_name_length - 1)
      diags.push_back({o.line, "object name \"" + o.name + "\" must have 1 to 15 characters"});
    // An entry marked deleted may share its name with another. Only the others go into the set,
    // and a failed insert means the name was there already.
    if ((o.entry.flags & entry_deleted) == 0 && !live_names.insert(o.name).second)
      diags.push_back({o.line, "object \"" + o.name + "\" is defined twice"});
    // Comes before check_object and write_object, so that both see the worked-out counts and pool
    // sizes.
    derive_object(o);
    if (std::string fault = check_object(o.records); !fault.empty())
      diags.push_back({o.line, "object \"" + o.name + "\": " + fault});
  }

  // Encoded ahead of the directory, since an entry's offset is the sum of the sizes of the bodies
  // before it.
  std::vector<std::vector<std::uint8_t>> bodies;
  for (const auto& o : lib.objects) {
    bool too_long = false;
    bodies.push_back(write_object(o.records, &too_long));
    if (too_long) diags.push_back({o.line, "object \"" + o.name + "\": a string is longer than its field"});
  }

  // The directory follows the header; the attribute area follows the directory.
  const std::size_t attribute_offset = directory_offset + entry_size * lib.objects.size();
  // Three objects, for example, put the attribute area 120 bytes after the directory's start. It
  // must be set before the header is appended below.
  lib.header.attribute_offset = static_cast<std::int32_t>(attribute_offset);
  bool overlong = false;
  out.clear();
  append_record(out, Kind::header, lib.header, overlong);
  // The first body starts behind the three records of the attribute area. The numbers must match
  // the bytes those records take when they are appended after the directory.
  std::size_t offset = attribute_offset + 210 + 210 + 894;
  for (std::size_t i = 0; i < lib.objects.size(); ++i) {
    DirectoryEntry& e = lib.objects[i].entry;
    e.offset = static_cast<std::int32_t>(offset);
    // A name that is too long was reported above but the work goes on, so the length is held to
    // the size of the entry's name field.
    e.name_length = static_cast<std::int16_t>(std::min(lib.objects[i].name.size(), max_name_length));
    // Cleared first, so that no byte of an earlier, longer name stays behind the new one.
    e.name = {};
    for (std::size_t k = 0; k < static_cast<std::size_t>(e.name_length); ++k)
      e.name[k] = static_cast<std::uint8_t>(lib.objects[i].name[k]);
    append_record(out, Kind::directory, e, overlong);
    // Moves on to the next entry's body; the bodies are appended below in the same order, without
    // gaps.
    offset += bodies[i].size();
  }
  append_record(out, Kind::attributes, lib.attributes, overlong);
  append_record(out, Kind::attributes, lib.attributes2, overlong);
  append_record(out, Kind::attribute_names, lib.attribute_names, overlong);
  for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
  if (overlong) diags.push_back({0, "a string of the header or attribute area is longer than its field"});
  return diags.size() == before;
}

bool read_image(const std::string& path, LibrarySource& lib, Diagnostics& diags) {
  LibraryFile f;
  // Adds the message and returns false, so a failed step can return with its call.
  auto fail = [&](const std::string& what, int st) {
    diags.push_back({0, what + ": " + damage(st)});
    return false;
  };
  std::error_code ec;
  int st = f.open(path);
  // Opening a folder for reading can succeed on Unix, so a folder is ruled out separately.
  if (st != st_ok || std::filesystem::is_directory(path, ec)) {
    const std::string why = file_problem(path);
    diags.push_back({0, why.empty() ? "cannot be opened" : why});
    return false;
  }
  // A file too short for a header and one with another magic number get the same message: neither
  // is a library.
  if (f.read_record(Kind::header, lib.header) != st_ok || lib.header.magic != library_magic) {
    diags.push_back({0, "is not a screen library (no library header)"});
    return false;
  }
  if ((st = f.seek(static_cast<long>(directory_offset))) != st_ok) return fail("no directory", st);
  for (;;) {
    // The directory carries no count. Each head is looked at before its entry is read, and the
    // first record of another kind ends the list; in a written file that is the attribute record.
    RecordHead head;
    if ((st = f.next_record(head, false)) != st_ok) return fail("directory cut short", st);
    if (head.kind() != Kind::directory) break;
    SourceObject o;
    if ((st = f.read_record(Kind::directory, o.entry)) != st_ok) return fail("bad directory entry", st);
    // The stored length comes from the file and may be anything, so it is held to the name field's
    // size before bytes are copied: -3 becomes 0 and gives an empty name.
    const auto n = static_cast<std::size_t>(std::clamp<int>(o.entry.name_length, 0, max_name_length));
    o.name.assign(reinterpret_cast<const char*>(o.entry.name.data()), n);
    lib.objects.push_back(std::move(o));
  }
  // The header's offset is followed here, not the place where the directory happened to end.
  if ((st = f.seek(lib.header.attribute_offset)) != st_ok) return fail("no attribute area", st);
  if ((st = f.read_record(Kind::attributes, lib.attributes)) != st_ok) return fail("bad attribute record", st);
  if ((st = f.read_record(Kind::attributes, lib.attributes2)) != st_ok) return fail("bad attribute record", st);
  if ((st = f.read_record(Kind::attribute_names, lib.attribute_names)) != st_ok)
    return fail("bad attribute names", st);
  // The bodies are read in a second pass, as seeking to one would lose the place in the directory.
  for (auto& o : lib.objects) {
    if ((st = f.seek(o.entry.offset)) != st_ok || (st = read_object(f, o.records)) != st_ok)
      return fail("object \"" + o.name + "\" cannot be read", st);
  }
  return true;
}

}  // namespace qv::vvdc
