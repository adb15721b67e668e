// The screen library file ("qvscreen.vvd"): the program's forms, menus and windows, kept by
// name. This header owns the format; everything that reads, writes or prints a library goes
// through the record descriptions below.
//
// Integers are little-endian and signed: i16, i32; a byte is one byte; raw(n) is n bytes as
// they are. A string is an i16 count and then that many bytes, the count including the
// closing NUL; str(max) says the largest count allowed. The file is a run of records, each
//
//     offset 0  i16  tag: the record kind, -1 .. -23
//     offset 2  i32  length of the whole record, these six bytes included
//     offset 6  ...  the kind's fields in the order below, no gaps
//
// A reader takes the fields of a kind one by one and uses the length only to skip a record.
// The file holds, in order:
//   1. at offset 0 the header (kind -1, 70 bytes): magic 0x4756 at 6, the offset of the
//      attribute area at 14, the library flags at 18 (0x100 or 0x200: never locked, never
//      opened for update);
//   2. from offset 70 the directory: entries of kind -3 (40 bytes) up to the first record of
//      another kind; an entry gives the offset of its object's first record, the name's length
//      (1..16) and bytes, and flags (0x20 deleted, 0x40 locked by the owner named after it);
//   3. the attribute area: two attribute records (kind -2, 210 bytes: two tables of 102 bytes,
//      one for monochrome modes 0, 2, 7 and one for the others; only the first record is used)
//      and a record of kind -19 (894 bytes, 74 raw(12) fields, not used);
//   4. the objects. An object is: object start (-21), frame (-5), head (-4); then shadow (-23),
//      window style (-22), inner window (-6) and skipped (-17, -7) records in any order; then
//      its items, each an item head (-9) followed by its kind's records; then object end (-20).
//      Item kind 1 (field, menu or action item): field (-11), picture (-12), sub-records;
//      2 text: item text (-10); 3 line and 4 box: nothing; 5 scrolling region: region (-8) and
//      its nested items; 7 multi-line text: field (-11) and sub-records; any other: nothing.
//      Sub-records follow a field in any order: choice list (-16), range (-15), field
//      extension (-14), skipped (-13). The head's item count counts every item head, nested
//      ones included.
//
// Attribute bytes stored in objects index the library's 102-entry attribute table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::screenkit {

inline constexpr std::int16_t library_magic = 0x4756;
inline constexpr std::size_t record_head_size = 6;
inline constexpr std::size_t directory_offset = 70;
inline constexpr std::size_t attribute_table_size = 102;
inline constexpr std::size_t max_name_length = 16;

inline constexpr std::int16_t header_no_lock = 0x100;
inline constexpr std::int16_t header_no_update = 0x200;
inline constexpr std::int16_t entry_deleted = 0x20;
inline constexpr std::int16_t entry_locked = 0x40;

enum class Kind : std::int16_t {
  header = -1,
  attributes = -2,
  directory = -3,
  object_head = -4,
  object_frame = -5,
  inner_window = -6,
  skipped_7 = -7,
  region = -8,
  item_head = -9,
  item_text = -10,
  field = -11,
  field_picture = -12,
  skipped_13 = -13,
  field_extension = -14,
  range = -15,
  choice_list = -16,
  skipped_17 = -17,
  not_read_18 = -18,
  attribute_names = -19,
  object_end = -20,
  object_start = -21,
  window_style = -22,
  shadow = -23,
};

// Item kinds, the first field of an item head.
enum ItemKind : std::int16_t {
  item_field = 1, item_text_kind = 2, item_line = 3, item_box = 4, item_region = 5, item_textarea = 7
};

// A string field: its bytes before the closing NUL (a NUL inside is kept, so a library prints
// back exactly). `text()` is what the program uses: the bytes up to the first NUL.
struct Str {
  std::string bytes;
  std::string text() const { return bytes.substr(0, bytes.find('\0')); }
  bool empty() const { return text().empty(); }
  friend bool operator==(const Str&, const Str&) = default;
};

template <std::size_t N>
using Raw = std::array<std::uint8_t, N>;

// Each record type lists its fields once, in file order, through describe(visitor, record).
// A visitor has i16, i32, u8, raw and str members taking a field name and a reference; the
// decoder, the encoder, the text printer and the text parser are such visitors.

struct Header {
  std::int16_t magic = library_magic;
  std::uint8_t b8 = 0, b9 = 0;
  std::int16_t w10 = 0, w12 = 0;
  std::int32_t attribute_offset = 0;
  std::int16_t flags = 0;
  Raw<50> spare{};
};
template <class V> void describe(V& v, Header& r) {
  v.i16("magic", r.magic); v.u8("b8", r.b8); v.u8("b9", r.b9); v.i16("w10", r.w10);
  v.i16("w12", r.w12); v.i32("attribute_offset", r.attribute_offset); v.i16("flags", r.flags);
  v.raw("spare", r.spare);
}

struct AttributeRecord {
  Raw<attribute_table_size> mono{};
  Raw<attribute_table_size> color{};
};
template <class V> void describe(V& v, AttributeRecord& r) { v.raw("mono", r.mono); v.raw("color", r.color); }

struct AttributeNames {
  std::array<Raw<12>, 74> names{};
};
inline constexpr const char* attribute_name_fields[74] = {
    "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11",
    "n12", "n13", "n14", "n15", "n16", "n17", "n18", "n19", "n20", "n21", "n22", "n23",
    "n24", "n25", "n26", "n27", "n28", "n29", "n30", "n31", "n32", "n33", "n34", "n35",
    "n36", "n37", "n38", "n39", "n40", "n41", "n42", "n43", "n44", "n45", "n46", "n47",
    "n48", "n49", "n50", "n51", "n52", "n53", "n54", "n55", "n56", "n57", "n58", "n59",
    "n60", "n61", "n62", "n63", "n64", "n65", "n66", "n67", "n68", "n69", "n70", "n71",
    "n72", "n73",
};
template <class V> void describe(V& v, AttributeNames& r) {
  for (std::size_t i = 0; i < r.names.size(); ++i) v.raw(attribute_name_fields[i], r.names[i]);
}

struct DirectoryEntry {
  std::int32_t offset = 0;
  std::int32_t l10 = 0;
  std::int16_t w14 = 0;
  std::int16_t name_length = 0;
  Raw<16> name{};
  std::int16_t flags = 0;
  Raw<4> owner{};
};
template <class V> void describe(V& v, DirectoryEntry& r) {
  v.i32("offset", r.offset); v.i32("l10", r.l10); v.i16("w14", r.w14);
  v.i16("name_length", r.name_length); v.raw("name", r.name); v.i16("flags", r.flags);
  v.raw("owner", r.owner);
}

struct ObjectStart {
  Raw<10> a{};
  Raw<16> b{};
};
template <class V> void describe(V& v, ObjectStart& r) { v.raw("a", r.a); v.raw("b", r.b); }

struct ObjectFrame {
  std::int16_t top = 0, left = 0, bottom = 0, right = 0, title_place = 0;
  std::uint8_t attr = 0, border_attr = 0, border = 0, title_attr = 0;
  std::int16_t virtual_rows = 0, virtual_cols = 0, w24 = 0;
};
template <class V> void describe(V& v, ObjectFrame& r) {
  v.i16("top", r.top); v.i16("left", r.left); v.i16("bottom", r.bottom); v.i16("right", r.right);
  v.i16("title_place", r.title_place); v.u8("attr", r.attr); v.u8("border_attr", r.border_attr);
  v.u8("border", r.border); v.u8("title_attr", r.title_attr); v.i16("virtual_rows", r.virtual_rows);
  v.i16("virtual_cols", r.virtual_cols); v.i16("w24", r.w24);
}

struct ObjectHead {
  std::int16_t w0 = 0, item_count = 0, w4 = 0, menu_value = 0, form_value = 0, w10 = 0, w12 = 0;
  std::int16_t pool1 = 0, pool2 = 0, view_rows = 0, view_cols = 0;
  std::int16_t margin_top = 0, margin_bottom = 0, margin_left = 0, margin_right = 0;
  std::uint8_t b30 = 0, b31 = 0;
  std::array<std::int32_t, 4> spare{};
  std::int32_t form_flags = 0, options = 0, window_options = 0;
  Str name, help, title;
  std::array<Str, 6> fn;  // function names 0..5
  Str prev_form, next_form;
  std::uint8_t b_after_next = 0;
};
template <class V> void describe(V& v, ObjectHead& r) {
  v.i16("w0", r.w0); v.i16("item_count", r.item_count); v.i16("w4", r.w4);
  v.i16("menu_value", r.menu_value); v.i16("form_value", r.form_value); v.i16("w10", r.w10);
  v.i16("w12", r.w12); v.i16("pool1", r.pool1); v.i16("pool2", r.pool2);
  v.i16("view_rows", r.view_rows); v.i16("view_cols", r.view_cols);
  v.i16("margin_top", r.margin_top); v.i16("margin_bottom", r.margin_bottom);
  v.i16("margin_left", r.margin_left); v.i16("margin_right", r.margin_right);
  v.u8("b30", r.b30); v.u8("b31", r.b31);
  v.i32("l32", r.spare[0]); v.i32("l36", r.spare[1]); v.i32("l40", r.spare[2]); v.i32("l44", r.spare[3]);
  v.i32("form_flags", r.form_flags); v.i32("options", r.options); v.i32("window_options", r.window_options);
  v.str("name", r.name, 16); v.str("help", r.help, 82); v.str("title", r.title, 78);
  v.str("fn0", r.fn[0], 16); v.str("fn1", r.fn[1], 16); v.str("fn2", r.fn[2], 16); v.str("fn3", r.fn[3], 16);
  v.str("prev_form", r.prev_form, 16); v.str("next_form", r.next_form, 16);
  v.u8("b_after_next", r.b_after_next);
  v.str("fn4", r.fn[4], 16); v.str("fn5", r.fn[5], 16);
}

struct Shadow {
  std::int16_t flags1 = 0, flags2 = 0, offset1 = 0, offset2 = 0, length1 = 0, length2 = 0;
  std::int16_t value1 = 0, value2 = 0;
  std::uint8_t attr1 = 0, attr2 = 0, char1 = 0, char2 = 0;
};
template <class V> void describe(V& v, Shadow& r) {
  v.i16("flags1", r.flags1); v.i16("flags2", r.flags2); v.i16("offset1", r.offset1);
  v.i16("offset2", r.offset2); v.i16("length1", r.length1); v.i16("length2", r.length2);
  v.i16("value1", r.value1); v.i16("value2", r.value2); v.u8("attr1", r.attr1);
  v.u8("attr2", r.attr2); v.u8("char1", r.char1); v.u8("char2", r.char2);
}

struct WindowStyle {
  std::int16_t style = 0;
  std::uint8_t show = 0, hide = 0;
};
template <class V> void describe(V& v, WindowStyle& r) { v.i16("style", r.style); v.u8("show", r.show); v.u8("hide", r.hide); }

struct InnerWindow {
  std::int16_t row = 0, col = 0, rows = 0, cols = 0, title_place = 0;
  std::uint8_t attr = 0, border = 0, border_attr = 0, title_attr = 0;
  Str title;
};
template <class V> void describe(V& v, InnerWindow& r) {
  v.i16("row", r.row); v.i16("col", r.col); v.i16("rows", r.rows); v.i16("cols", r.cols);
  v.i16("title_place", r.title_place); v.u8("attr", r.attr); v.u8("border", r.border);
  v.u8("border_attr", r.border_attr); v.u8("title_attr", r.title_attr); v.str("title", r.title, 78);
}

struct Skipped7 {
  Str a, b, c, d;
  std::int16_t w = 0;
};
template <class V> void describe(V& v, Skipped7& r) {
  v.str("a", r.a, 24); v.str("b", r.b, 16); v.str("c", r.c, 24); v.str("d", r.d, 16); v.i16("w", r.w);
}

// Kinds -10, -12, -13 and -17: one string each, each its own type.
template <int Max, Kind K>
struct StringRecord {
  Str text;
};
template <class V, int Max, Kind K> void describe(V& v, StringRecord<Max, K>& r) { v.str("text", r.text, Max); }
using ItemText = StringRecord<256, Kind::item_text>;
using FieldPicture = StringRecord<256, Kind::field_picture>;
using Skipped13 = StringRecord<301, Kind::skipped_13>;
using Skipped17 = StringRecord<301, Kind::skipped_17>;

struct ItemHead {
  std::int16_t kind = 0, top = 0, left = 0, bottom = 0, right = 0, nested = 0, flags = 0;
  std::uint8_t attr = 0, border = 0;
  std::int16_t w18 = 0, w20 = 0, group = 0;
};
template <class V> void describe(V& v, ItemHead& r) {
  v.i16("kind", r.kind); v.i16("top", r.top); v.i16("left", r.left); v.i16("bottom", r.bottom);
  v.i16("right", r.right); v.i16("nested", r.nested); v.i16("flags", r.flags); v.u8("attr", r.attr);
  v.u8("border", r.border); v.i16("w18", r.w18); v.i16("w20", r.w20); v.i16("group", r.group);
}

struct Field {
  std::int16_t type = 0, w2 = 0, w4 = 0, text_lines = 0, line_width = 0, length = 0;
  std::int32_t flags = 0, options = 0;
  std::uint8_t attr1 = 0, attr2 = 0, attr3 = 0, menu1 = 0, menu2 = 0, b5 = 0, char1 = 0, char2 = 0;
  Str name;
  std::int16_t group = 0;
  Str note, help;
  std::array<Str, 3> fn;
  Str action, target, format, spare;
};
template <class V> void describe(V& v, Field& r) {
  v.i16("type", r.type); v.i16("w2", r.w2); v.i16("w4", r.w4); v.i16("text_lines", r.text_lines);
  v.i16("line_width", r.line_width); v.i16("length", r.length); v.i32("flags", r.flags);
  v.i32("options", r.options); v.u8("attr1", r.attr1); v.u8("attr2", r.attr2); v.u8("attr3", r.attr3);
  v.u8("menu1", r.menu1); v.u8("menu2", r.menu2); v.u8("b5", r.b5); v.u8("char1", r.char1);
  v.u8("char2", r.char2); v.str("name", r.name, 16); v.i16("group", r.group);
  v.str("note", r.note, 82); v.str("help", r.help, 82); v.str("fn0", r.fn[0], 16);
  v.str("fn1", r.fn[1], 16); v.str("fn2", r.fn[2], 16); v.str("action", r.action, 16);
  v.str("target", r.target, 16); v.str("format", r.format, 22); v.str("spare", r.spare, 16);
}

struct Region {
  std::int16_t row_count = 0, w2 = 0, top = 0, left = 0, rows_shown = 0, cols_shown = 0;
  std::uint8_t attr = 0, options = 0;
  std::int16_t extra = 0;
  Str name, fn0, help;
  std::int16_t w_after_help = 0;
  Str fn1, fn2, fn3, fn4;
};
template <class V> void describe(V& v, Region& r) {
  v.i16("row_count", r.row_count); v.i16("w2", r.w2); v.i16("top", r.top); v.i16("left", r.left);
  v.i16("rows_shown", r.rows_shown); v.i16("cols_shown", r.cols_shown); v.u8("attr", r.attr);
  v.u8("options", r.options); v.i16("extra", r.extra); v.str("name", r.name, 16);
  v.str("fn0", r.fn0, 16); v.str("help", r.help, 82); v.i16("w_after_help", r.w_after_help);
  v.str("fn1", r.fn1, 16); v.str("fn2", r.fn2, 16); v.str("fn3", r.fn3, 16); v.str("fn4", r.fn4, 16);
}

struct ChoiceList {
  std::int16_t row = 0, col = 0, rows = 0, cols = 0, value = 0, title_place = 0, count = 0;
  std::uint8_t list_byte = 0, attr = 0, border = 0, border_attr = 0, title_attr = 0, options = 0;
  Str title, keyword, help;
};
template <class V> void describe(V& v, ChoiceList& r) {
  v.i16("row", r.row); v.i16("col", r.col); v.i16("rows", r.rows); v.i16("cols", r.cols);
  v.i16("value", r.value); v.i16("title_place", r.title_place); v.i16("count", r.count);
  v.u8("list_byte", r.list_byte); v.u8("attr", r.attr); v.u8("border", r.border);
  v.u8("border_attr", r.border_attr); v.u8("title_attr", r.title_attr); v.u8("options", r.options);
  v.str("title", r.title, 78); v.str("keyword", r.keyword, 82); v.str("help", r.help, 82);
}

struct Range {
  Str low, high;
};
template <class V> void describe(V& v, Range& r) { v.str("low", r.low, 82); v.str("high", r.high, 82); }

struct FieldExtension {
  std::int16_t value1 = 0, value2 = 0;
  std::uint8_t value3 = 0, value4 = 0;
  Str text1, text2;
};
template <class V> void describe(V& v, FieldExtension& r) {
  v.i16("value1", r.value1); v.i16("value2", r.value2); v.u8("value3", r.value3);
  v.u8("value4", r.value4); v.str("text1", r.text1, 82); v.str("text2", r.text2, 82);
}

struct ObjectEnd {
  Raw<7> spare{};
};
template <class V> void describe(V& v, ObjectEnd& r) { v.raw("spare", r.spare); }

// Option and flag bits that the reader acts on.
inline constexpr std::int32_t obj_opt_window_2000 = 0x1;      // object option bit 0
inline constexpr std::int32_t obj_opt_window_4000 = 0x2;      // object option bit 1
inline constexpr std::int32_t obj_opt_virtual = 0x200;
inline constexpr std::int32_t obj_opt_help_from_file = 0x800;
inline constexpr std::int32_t obj_opt_inner_window = 0x2000;
inline constexpr std::int32_t field_opt_help_from_file = 0x1;
inline constexpr std::int32_t field_opt_no_submenu_1 = 0x2;
inline constexpr std::int32_t field_opt_no_submenu_2 = 0x4;
inline constexpr std::int32_t field_flag_no_place = 1 << 25;
inline constexpr std::uint8_t region_opt_help_from_file = 0x04;
inline constexpr std::uint8_t region_opt_no_place = 0x40;
inline constexpr std::uint8_t list_opt_window_4000 = 0x02;
inline constexpr std::uint8_t list_opt_help_from_file = 0x04;
inline constexpr std::int16_t item_flag_vertical = 0x01;
inline constexpr std::int16_t item_flag_grouped = 0x10;
inline constexpr std::int16_t item_flag_line_plus8 = 0x40;

}  // namespace qv::screenkit
