// The records of one library object as a tree: what the reader takes from the file before it
// builds anything, what the compiler writes and what the dump prints.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "screenkit/library_file.h"
#include "screenkit/library_format.h"

namespace qv::screenkit {

using ObjectExtra = std::variant<Shadow, WindowStyle, InnerWindow, Skipped17, Skipped7>;
using SubRecord = std::variant<ChoiceList, Range, FieldExtension, Skipped13>;

// One item; which of the records beside the head it holds follows from head.kind.
struct ItemRecords {
  ItemHead head;
  ItemText text;                    // kind 2
  Field field;                      // kinds 1 and 7
  FieldPicture picture;             // kind 1
  Region region;                    // kind 5
  std::vector<SubRecord> subs;      // kinds 1 and 7
  std::vector<ItemRecords> nested;  // kind 5
};

struct ObjectRecords {
  ObjectStart start;
  ObjectFrame frame;
  ObjectHead head;
  std::vector<ObjectExtra> extras;
  std::vector<ItemRecords> items;
  ObjectEnd end;
};

// The record kind of each variant record type.
constexpr Kind kind_of(const Shadow&) { return Kind::shadow; }
constexpr Kind kind_of(const WindowStyle&) { return Kind::window_style; }
constexpr Kind kind_of(const InnerWindow&) { return Kind::inner_window; }
constexpr Kind kind_of(const Skipped7&) { return Kind::skipped_7; }
constexpr Kind kind_of(const ChoiceList&) { return Kind::choice_list; }
constexpr Kind kind_of(const Range&) { return Kind::range; }
constexpr Kind kind_of(const FieldExtension&) { return Kind::field_extension; }
template <int Max, Kind K>
constexpr Kind kind_of(const StringRecord<Max, K>&) { return K; }

bool has_field_record(std::int16_t item_kind);

// Whether a field of this type keeps its stored format: longs, reals, and the types from dates
// on other than option buttons and action items.
bool keeps_format(int field_type);

// Reads the object that starts at the file's position, in the order the format gives:
// start, frame, head, extras, head.item_count items (nested ones counted), end. A region
// inside a region, or a region claiming more nested items than the object has left, makes
// the object unreadable (st_read).
int read_object(LibraryFile& file, ObjectRecords& object);

// The object's records, encoded in the same order. `overlong`, when given, tells whether a
// string was longer than its field allows (the bytes then hold it whole).
std::vector<std::uint8_t> write_object(const ObjectRecords& object, bool* overlong = nullptr);

// Every item head of the object, nested ones included, as the head's item count counts them.
int count_items(const std::vector<ItemRecords>& items);

// Pool bytes that the object's kept strings take (each with its NUL; a help keyword taken from
// the help file, and every choice keyword, with its "*" in front). Data forms and menus keep
// names, texts, titles, notes, pictures, formats and keywords in pool 1 and function and
// action names in pool 2; a window keeps all of them in one block of the two sizes together.
struct PoolNeeds {
  int pool1 = 0;
  int pool2 = 0;
};

// Object kinds as a caller asks for them; the stored object does not say which it is.
enum class ObjectKind : int { form = 1, menu = 2, window = 3 };

PoolNeeds pool_needs(const ObjectRecords& object, ObjectKind kind);

// Whether the object's strings fit the pools its head declares.
bool pools_fit(const ObjectRecords& object, ObjectKind kind);

}  // namespace qv::screenkit
