/*
 * Turns an object's records from file order into a tree and back, and adds up the string bytes the
 * built object will keep. Reading and writing are mirror images: whatever order the read functions
 * expect, the write functions must produce. Optional records have no count in the file, so the
 * reader looks at each next head and stops at the first kind it does not collect, leaving that
 * record to the next step. The pool functions work on the finished tree alone and touch no file.
 */
#include "screenkit/object_records.h"

#include "platform/kit/kit_types.h"

namespace qv::screenkit {

namespace {

// Reads one record of the variant type R into the list.
template <class R, class List>
int read_into(LibraryFile& f, Kind kind, List& list) {
  R r;
  const int st = f.read_record(kind, r);
  // Appended only after a whole read, so a failed record leaves no half-filled entry in the list.
  if (st == st_ok) list.emplace_back(std::move(r));
  return st;
}

int read_subrecords(LibraryFile& f, std::vector<SubRecord>& subs) {
  for (;;) {
    RecordHead head;
    // This only looks at the head: read_into then reads the same record whole, and a record of
    // another kind stays in place for the caller, as the next item or the object's end.
    int st = f.next_record(head, false);
    if (st == st_eof) return st_ok;  // sub-records may end with the file
    if (st != st_ok) return st;
    switch (head.kind()) {
      case Kind::choice_list: st = read_into<ChoiceList>(f, head.kind(), subs); break;
      case Kind::range: st = read_into<Range>(f, head.kind(), subs); break;
      case Kind::field_extension: st = read_into<FieldExtension>(f, head.kind(), subs); break;
      case Kind::skipped_13: st = read_into<Skipped13>(f, head.kind(), subs); break;
      default: return st_ok;
    }
    if (st != st_ok) return st;
  }
}

// `remaining` is shared by the whole object and drops by one for each item head read, nested ones
// included. With 4 items left, a region with 3 children leaves 3 after its own head and 0 after
// the last child, so the loop in read_object ends there.
int read_item(LibraryFile& f, ItemRecords& item, int& remaining, bool in_region) {
  int st = f.read_record(Kind::item_head, item.head);
  if (st != st_ok) return st;
  --remaining;
  switch (item.head.kind) {
    case item_field:
      if ((st = f.read_record(Kind::field, item.field)) != st_ok) return st;
      if ((st = f.read_record(Kind::field_picture, item.picture)) != st_ok) return st;
      return read_subrecords(f, item.subs);
    case item_text_kind:
      return f.read_record(Kind::item_text, item.text);
    case item_region: {
      // Refusing a region within a region also keeps the recursion to a single level.
      if (in_region) return st_read;
      if ((st = f.read_record(Kind::region, item.region)) != st_ok) return st;
      // Tested before the resize: a negative count would turn into a huge size, and a damaged one
      // could ask for more items than the object has left.
      if (item.head.nested < 0 || item.head.nested > remaining) return st_read;
      item.nested.resize(static_cast<std::size_t>(item.head.nested));
      for (auto& child : item.nested)
        if ((st = read_item(f, child, remaining, true)) != st_ok) return st;
      return st_ok;
    }
    case item_textarea:
      if ((st = f.read_record(Kind::field, item.field)) != st_ok) return st;
      return read_subrecords(f, item.subs);
    default:
      return st_ok;  // lines, boxes and unknown kinds are a bare head
  }
}

// One Writer collects a whole object, so a single string too long for its field marks the complete
// result as overlong.
struct Writer {
  std::vector<std::uint8_t> out;
  bool overlong = false;
};

template <class R>
void append(Writer& w, Kind kind, const R& r) {
  append_record(w.out, kind, r, w.overlong);
}

// Follows the order read_item expects, with a region's children straight after its region record.
// The nested count is written as the head holds it, not taken from the vector, so whoever fills
// the tree must keep the two equal or the output reads back wrongly.
void write_item(Writer& out, const ItemRecords& item) {
  append(out, Kind::item_head, item.head);
  switch (item.head.kind) {
    case item_field:
    case item_textarea:
      append(out, Kind::field, item.field);
      // A text area shares the field record but has no picture record, and read_item does not look
      // for one.
      if (item.head.kind == item_field) append(out, Kind::field_picture, item.picture);
      for (const auto& sub : item.subs) std::visit([&](const auto& r) { append(out, kind_of(r), r); }, sub);
      break;
    case item_text_kind:
      append(out, Kind::item_text, item.text);
      break;
    case item_region:
      append(out, Kind::region, item.region);
      for (const auto& child : item.nested) write_item(out, child);
      break;
    default:
      break;
  }
}

// Pool accounting, following what the builder keeps.
struct PoolCounter {
  PoolNeeds needs;
  // An empty string takes nothing, not even a NUL. "abc" takes 4 bytes, or 5 with the star.
  void keep1(const Str& s, bool star = false) {
    if (!s.empty()) needs.pool1 += static_cast<int>(s.text().size()) + 1 + (star ? 1 : 0);
  }
  void keep2(const Str& s) {
    if (!s.empty()) needs.pool2 += static_cast<int>(s.text().size()) + 1;
  }
};

// What holds an item decides which of its strings are kept, so the same field can need different
// pool space in a menu, a form, a window or a region.
enum class Parent { form, menu, window, region };

void count_common(PoolCounter& c, const ItemRecords& item, Parent parent) {
  const Field& f = item.field;
  c.keep1(f.name);
  c.keep1(f.help, (f.options & field_opt_help_from_file) != 0);
  c.keep1(f.note);
  c.keep2(f.fn[0]);
  c.keep2(f.fn[1]);
  // An item of a menu does not keep its third function name.
  if (parent != Parent::menu) c.keep2(f.fn[2]);
  for (const auto& sub : item.subs) {
    if (auto* l = std::get_if<ChoiceList>(&sub)) {
      c.keep1(l->title);
      c.keep1(l->keyword, true);
      c.keep1(l->help, (l->options & list_opt_help_from_file) != 0);
    } else if (auto* r = std::get_if<Range>(&sub)) {
      c.keep1(r->low);
      c.keep1(r->high);
    }
  }
}

void count_item(PoolCounter& c, const ItemRecords& item, Parent parent) {
  switch (item.head.kind) {
    case item_text_kind:
      c.keep1(item.text.text);
      break;
    case item_region:
      c.keep1(item.region.name);
      c.keep1(item.region.help, (item.region.options & region_opt_help_from_file) != 0);
      c.keep2(item.region.fn0);
      c.keep2(item.region.fn1);
      c.keep2(item.region.fn2);
      c.keep2(item.region.fn3);
      c.keep2(item.region.fn4);
      // Children count as region items whatever the object's kind, so an action item in a region
      // adds no action name to pool 2.
      for (const auto& child : item.nested) count_item(c, child, Parent::region);
      break;
    case item_textarea:
      count_common(c, item, parent);
      break;
    case item_field: {
      c.keep1(item.picture.text);
      const Field& f = item.field;
      // The first matching case wins: a menu item counts its target and action whatever its type
      // and never its format, while elsewhere the field type decides.
      if (parent == Parent::menu) {
        c.keep1(f.target);
        c.keep2(f.action);
      } else if (parent != Parent::region && f.type == kit::ft_action) {
        c.keep2(f.action);
      } else if (keeps_format(f.type)) {
        c.keep1(f.format);
      }
      count_common(c, item, parent);
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool has_field_record(std::int16_t item_kind) { return item_kind == item_field || item_kind == item_textarea; }

bool keeps_format(int type) {
  // Relies on the numeric order of the kit's field types: a type numbered above ft_date keeps its
  // format unless it is excluded here by name.
  return type == kit::ft_long || type == kit::ft_real ||
         (type >= kit::ft_date && type != kit::ft_option && type != kit::ft_action);
}

int read_object(LibraryFile& f, ObjectRecords& o) {
  int st = f.read_record(Kind::object_start, o.start);
  if (st == st_ok) st = f.read_record(Kind::object_frame, o.frame);
  if (st == st_ok) st = f.read_record(Kind::object_head, o.head);
  // Extras may come in any order and number. The first record of another kind ends the loop
  // unread, and the item loop or the final read takes it up.
  for (bool more = st == st_ok; more && st == st_ok;) {
    RecordHead head;
    // The end of the file is a failure here, unlike among sub-records, because the object's end
    // record must still follow.
    if ((st = f.next_record(head, false)) != st_ok) break;
    switch (head.kind()) {
      case Kind::shadow: st = read_into<Shadow>(f, head.kind(), o.extras); break;
      case Kind::window_style: st = read_into<WindowStyle>(f, head.kind(), o.extras); break;
      case Kind::inner_window: st = read_into<InnerWindow>(f, head.kind(), o.extras); break;
      case Kind::skipped_17: st = read_into<Skipped17>(f, head.kind(), o.extras); break;
      case Kind::skipped_7: st = read_into<Skipped7>(f, head.kind(), o.extras); break;
      default: more = false; break;
    }
  }
  if (st != st_ok) return st;
  int remaining = o.head.item_count;
  // One pass may use up several items, since read_item also takes off a region's children. A count
  // of zero or less reads no items.
  while (remaining >= 1) {
    o.items.emplace_back();
    if ((st = read_item(f, o.items.back(), remaining, false)) != st_ok) return st;
  }
  return f.read_record(Kind::object_end, o.end);
}

// The item count goes out as the head holds it; count_items gives the number it has to match.
std::vector<std::uint8_t> write_object(const ObjectRecords& o, bool* overlong) {
  Writer out;
  append(out, Kind::object_start, o.start);
  append(out, Kind::object_frame, o.frame);
  append(out, Kind::object_head, o.head);
  for (const auto& x : o.extras) std::visit([&](const auto& r) { append(out, kind_of(r), r); }, x);
  for (const auto& item : o.items) write_item(out, item);
  append(out, Kind::object_end, o.end);
  if (overlong) *overlong = out.overlong;
  return std::move(out.out);
}

int count_items(const std::vector<ItemRecords>& items) {
  int n = 0;
  // A region with 3 fields counts as 4.
  for (const auto& item : items) n += 1 + count_items(item.nested);
  return n;
}

PoolNeeds pool_needs(const ObjectRecords& o, ObjectKind kind) {
  PoolCounter c;
  const ObjectHead& h = o.head;
  // A window keeps only these two of the head's function names, and neither its name nor its help;
  // the title is counted for every kind further down.
  if (kind == ObjectKind::window) {
    c.keep2(h.fn[4]);
    c.keep2(h.fn[5]);
  } else {
    c.keep1(h.name);
    c.keep1(h.help, (h.options & obj_opt_help_from_file) != 0);
    for (int i : {0, 1, 2, 4, 5}) c.keep2(h.fn[static_cast<std::size_t>(i)]);
    if (kind == ObjectKind::form) {
      c.keep2(h.fn[3]);
      c.keep1(h.prev_form);
      c.keep1(h.next_form);
    }
  }
  c.keep1(h.title);
  const Parent parent = kind == ObjectKind::menu ? Parent::menu
                        : kind == ObjectKind::window ? Parent::window
                                                     : Parent::form;
  for (const auto& item : o.items) count_item(c, item, parent);
  return c.needs;
}

bool pools_fit(const ObjectRecords& o, ObjectKind kind) {
  const PoolNeeds n = pool_needs(o, kind);
  // Only the sum matters for a window: needs of 30 and 5 fit pools of 20 and 20, since 35 is
  // within 40, while a form would fail on 30 against 20.
  if (kind == ObjectKind::window) return n.pool1 + n.pool2 <= o.head.pool1 + o.head.pool2;
  return n.pool1 <= o.head.pool1 && n.pool2 <= o.head.pool2;
}

}  // namespace qv::screenkit
