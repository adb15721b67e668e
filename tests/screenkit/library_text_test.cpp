/*
 * Takes library source text through parsing, compiling to bytes, reading back and printing, and
 * checks the result at each stage. compile_text joins the first two steps, and save puts the bytes
 * in a temporary folder because read_image and check_loads work from a path. Messages gather in a
 * Diagnostics list handed from step to step, so a test that expects none can look once after
 * several calls. The closing tests apply the same steps to the program's own library source and
 * compare the outcome with the built file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/vvdc/library_image.h"
#include "tools/vvdc/library_text.h"
#include "tools/vvdc/load_check.h"
#include "tools/vvdc/program_objects.h"

namespace qv::vvdc {
namespace {

using namespace qv::screenkit;

// One of every record kind the format knows.
const char* const every_kind = R"(
header b8=1 w12=7 flags=0x200
attributes mono=x"07 70 0F" color=x"1F 4E 30"
attributes2 mono=x"01"
attribute_names n0=x"41 42"
object "first" flags=0x40 owner=x"41 42 43"
  start a=x"01 02"
  frame top=2 left=3 bottom=10 right=40 attr=1 border=2 title_attr=2 title_place=2 \
        virtual_rows=30 virtual_cols=60
  head form_value=5 options=0x2A01 help="*FIRST" title=" First " fn2="end_store_form" \
       fn3="val_store_form" prev_form="x" fn4="w4" fn5="w5"
  shadow flags1=0x11 attr1=7 char1='#'
  style style=1 show=2 hide=1
  inner row=-5 col=1 rows=3 cols=20 attr=2 border=1 title="in"
  skip17 "seventeen"
  skip7 a="a" d="d" w=9
  item text top=1 left=2 attr=1
    text "Label: \"q\" \x01"
  item field top=1 left=10 bottom=1 right=15 flags=0x10 group=3
    field type=0 length=5 name="f1" fn0="show_id_help" fn1="end_store_id" fn2="val_store_id" \
          char1='_' options=0x1 help="F1HELP"
    picture "XXXXX"
    choice row=5 col=5 rows=4 cols=10 keyword="PORTS" title="Ports" options=0x4 help="PH"
    range low="A" high="Z"
    extension value1=2 value2=3 text1="t1" text2="t2"
    skip13 "thirteen"
  item line top=3 left=0 right=20 flags=0x40
  item box top=4 left=0 bottom=6 right=20 border=1
  item kind=6 top=7
  item region top=8 left=0 bottom=9 right=30 border=1
    region row_count=150 top=8 left=1 rows_shown=2 cols_shown=28 name="rows" fn4="end_act_row" \
           options=0x40 extra=2
    item field top=0 left=1
      field type=0 length=25 name="a"
      picture "XXXXXXXXXXXXXXXXXXXXXXXXX"
    item field top=0 left=28
      field type=1 length=1 name="b"
      picture "X"
    endregion
  item textarea top=10 left=0 bottom=12 right=30
    field text_lines=3 line_width=30 name="note"
  end spare=x"09"
object "second"
  frame top=0 left=0 bottom=2 right=9
  item text
    text "hi"
  end
)";

// Returns no bytes when either step fails, with the reason in diags. Callers that need a good
// image check diags, since the empty result alone does not say what went wrong.
std::vector<std::uint8_t> compile_text(const std::string& text, Diagnostics& diags) {
  LibrarySource lib;
  std::vector<std::uint8_t> bytes;
  if (!parse_library_text(text, lib, diags)) return {};
  if (!compile_image(lib, bytes, diags)) return {};
  return bytes;
}

class LibraryTextTest : public ::testing::Test {
 protected:
  // Each call writes over the same lib.vvd, so a path returned earlier names the newest image. An
  // image has to be read before the next one is saved.
  std::string save(const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // when the path is returned.
    auto p = (dir_ / "lib.vvd").string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  qv::testing::TempDir dir_;
};

// Two things are compared: the bytes of the first and second compile, and the text of the first
// and second dump. Equal bytes show that the dump left nothing out that the format stores; equal
// texts show that printing is stable.
TEST_F(LibraryTextTest, CompileDumpCompileIsByteIdentical) {
  Diagnostics diags;
  const auto first = compile_text(every_kind, diags);
  // The assertion also guards the line below it: front() may not be called on an empty list, and
  // the message is evaluated just when the check fails.
  ASSERT_TRUE(diags.empty()) << diags.front().line << ": " << diags.front().text;

  LibrarySource read;
  ASSERT_TRUE(read_image(save(first), read, diags));
  const std::string dumped = print_library_text(read);
  const auto second = compile_text(dumped, diags);
  ASSERT_TRUE(diags.empty()) << dumped << "\n" << diags.front().line << ": " << diags.front().text;
  EXPECT_EQ(first, second) << dumped;

  LibrarySource again;
  ASSERT_TRUE(read_image(save(second), again, diags));
  EXPECT_EQ(print_library_text(again), dumped);
}

TEST_F(LibraryTextTest, AFileThatIsNoLibrarySaysWhy) {
  Diagnostics diags;
  // A whole image is needed as the raw material for the "cut" case.
  const auto whole = compile_text(every_kind, diags);
  ASSERT_TRUE(diags.empty());
  auto write = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return (dir_ / name).string();
  };
  std::filesystem::create_directory(dir_ / "folder");
  struct Case {
    std::string path, says;
  };
  // The cut file loses its last 40 bytes, more than the 13-byte end record, so the second object
  // is incomplete. Header, directory and first object lie further forward and are intact, which is
  // why the message can name the object.
  const Case cases[] = {
      {(dir_ / "missing.vvd").string(), "No such file or directory"},
      {(dir_ / "folder").string(), "is a folder"},
      {write("empty.vvd", {}), "is not a screen library (no library header)"},
      {write("text.vvd", {'h', 'e', 'l', 'l', 'o', '\n'}), "is not a screen library (no library header)"},
      {write("cut.vvd", {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() - 40)}),
       "object \"second\" cannot be read: the file ends before it"},
  };
  for (const auto& c : cases) {
    LibrarySource read;
    // Messages add up over calls; without clearing, the count of exactly one would fail from the
    // second case on.
    diags.clear();
    EXPECT_FALSE(read_image(c.path, read, diags)) << c.path;
    ASSERT_EQ(diags.size(), 1u) << c.path;
    EXPECT_EQ(diags[0].text, c.says) << c.path;
  }
}

TEST_F(LibraryTextTest, FileLayoutIsByteExact) {
  Diagnostics diags;
  const auto b = compile_text(every_kind, diags);
  ASSERT_TRUE(diags.empty());
  // The offsets below follow from the record sizes, so a change to one record moves the records
  // after it.
  const const_byte_span s(b);
  // Header: kind -1, 70 bytes, magic 56h 47h.
  EXPECT_EQ(get_i16(s, 0), -1);
  // Every record begins with a 2-byte kind and a 4-byte length that counts the head too, so the
  // next record starts at offset plus length.
  EXPECT_EQ(get_i32(s, 2), 70);
  EXPECT_EQ(s[6], 0x56);
  EXPECT_EQ(s[7], 0x47);
  EXPECT_EQ(s[8], 1);
  EXPECT_EQ(get_i16(s, 12), 7);
  EXPECT_EQ(get_i16(s, 18), 0x200);
  // Two directory entries from 70, then the attribute area.
  EXPECT_EQ(get_i16(s, 70), -3);
  EXPECT_EQ(get_i32(s, 72), 40);
  EXPECT_EQ(get_i16(s, 70 + 16), 5);  // name length of "first"
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[70 + 18]), 5), "first");
  EXPECT_EQ(get_i16(s, 70 + 34), 0x40);
  EXPECT_EQ(s[70 + 36], 'A');
  // The header stores where the attribute area begins: 70 for the header and 2 entries of 40 give
  // 150. With a third object it would be 190.
  EXPECT_EQ(get_i32(s, 14), 150);
  EXPECT_EQ(get_i16(s, 150), -2);
  // The record has its 6-byte head and two tables of 102 bytes, mono then colour: 6 + 2 * 102 =
  // 210. Hence the colour table starts at 156 + 102.
  EXPECT_EQ(get_i32(s, 152), 210);
  EXPECT_EQ(s[156], 0x07);
  EXPECT_EQ(s[156 + 102], 0x1F);
  // The second attribute record follows at 150 + 210 = 360, and the names record at 360 + 210 =
  // 570.
  EXPECT_EQ(get_i16(s, 360), -2);
  EXPECT_EQ(get_i16(s, 570), -19);
  EXPECT_EQ(get_i32(s, 572), 894);
  // The first object starts right after, with its start (32 bytes) and frame (26) records.
  const std::size_t obj = static_cast<std::size_t>(get_i32(s, 70 + 6));
  // The directory entry holds the object's position in the file 6 bytes into the entry. 570 + 894
  // gives 1464.
  EXPECT_EQ(obj, 570u + 894u);
  EXPECT_EQ(get_i16(s, obj), -21);
  EXPECT_EQ(get_i32(s, obj + 2), 32);
  EXPECT_EQ(get_i16(s, obj + 32), -5);
  EXPECT_EQ(get_i32(s, obj + 34), 26);
  EXPECT_EQ(get_i16(s, obj + 32 + 6), 2);   // top row
  EXPECT_EQ(get_i16(s, obj + 32 + 12), 40); // right column
  // 32 bytes of start record and 26 of frame record put the head record at obj + 58.
  EXPECT_EQ(get_i16(s, obj + 58), -4);
  // Text, field, line, box, kind 6, region and textarea make seven, and the two fields inside the
  // region bring the count to nine.
  EXPECT_EQ(get_i16(s, obj + 58 + 8), 9) << "every item head, nested ones included";
  // The last record of the file is the second object's end record, 13 bytes.
  EXPECT_EQ(get_i16(s, b.size() - 13), -20);
  EXPECT_EQ(get_i32(s, b.size() - 11), 13);
}

TEST_F(LibraryTextTest, StringsCarryCountWithTheirNul) {
  Diagnostics diags;
  const auto b = compile_text("object \"t\"\n item text\n  text \"abc\"\n end\n", diags);
  ASSERT_TRUE(diags.empty());
  const std::string bytes(b.begin(), b.end());
  const auto at = bytes.find("abc");
  ASSERT_NE(at, std::string::npos);
  // The 2-byte count stands right before the characters and includes the closing zero: "abc" is
  // stored as 4. Two bytes of count and six of record head put the record's kind 8 bytes before
  // the string.
  EXPECT_EQ(get_i16(const_byte_span(b), at - 2), 4);
  EXPECT_EQ(b[at + 3], 0);
  EXPECT_EQ(get_i16(const_byte_span(b), at - 8), -10) << "item text record head";
}

TEST_F(LibraryTextTest, PoolsCoverTheKeptStrings) {
  Diagnostics diags;
  LibrarySource lib;
  ASSERT_TRUE(parse_library_text(
      "object \"p\"\n head title=\"ab\" help=\"K\" options=0x800 fn1=\"upd_store\"\n"
      " item field\n  field name=\"n\" fn2=\"val_yes_no\"\n  picture \"X\"\n"
      "  choice keyword=\"L\" rows=3 cols=8\n end\n",
      lib, diags));
  std::vector<std::uint8_t> b;
  ASSERT_TRUE(compile_image(lib, b, diags));
  // The head is taken from lib after compile_image has run, so these are the sizes that belong to
  // the compiled object.
  const auto& h = lib.objects[0].records.head;
  // name "p" 2, help "*K" 3, title 3, picture 2, field name 2, choice keyword "*L" 3
  EXPECT_EQ(h.pool1, 2 + 3 + 3 + 2 + 2 + 3);
  // The second pool holds the function names with their zeros: "upd_store" takes 10 and
  // "val_yes_no" 11.
  EXPECT_EQ(h.pool2, 10 + 11);
}

TEST_F(LibraryTextTest, SourceFaultsAreReportedWithTheirLine) {
  // Lines count from 1. Faults seen while reading a record carry that record's line, while the two
  // checks on a finished window, attribute range and screen edge, carry the line of its object.
  struct Case {
    const char* name;
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {"unknown record", "object \"a\"\n wobble\n end\n", 2, "unknown record"},
      {"unknown field", "object \"a\"\n frame wide=3\n end\n", 2, "has no field wide"},
      {"string too long", "object \"a\"\n head title=\"" + std::string(78, 't') + "\"\n end\n", 2,
       "at most 77"},
      {"derived field", "object \"a\"\n head item_count=3\n end\n", 2, "worked out by the compiler"},
      {"region in region",
       "object \"a\"\n item region\n  region\n  item region\n   region\n end\n", 5, "region inside a region"},
      {"no end", "object \"a\"\n frame\n", 2, "has no end"},
      {"text on a field item", "object \"a\"\n item field\n  text \"x\"\n end\n", 3, "does not belong"},
      {"window record after items", "object \"a\"\n item box\n shadow\n end\n", 3, "before the items"},
      {"name too long", "object \"abcdefghijklmnop\"\n end\n", 1, "1 to 15 characters"},
      {"name twice", "object \"a\"\n end\nobject \"a\"\n end\n", 3, "defined twice"},
      {"bad number", "object \"a\"\n frame top=70000\n end\n", 2, "out of range"},
      {"attribute past the table", "object \"a\"\n frame attr=102 bottom=1 right=1\n end\n", 1,
       "past the attribute table"},
      {"frame off the screen", "object \"a\"\n frame top=20 bottom=25 right=3\n end\n", 1, "off the screen"},
  };
  // One fault may bring others after it, so the first message alone is compared, and by a part of
  // its text. Several cases sit just past a limit: 78 characters where 77 fit, a name of 16 where
  // 15 fit, and row 25 on a screen whose last row is 24.
  for (const auto& c : cases) {
    Diagnostics diags;
    compile_text(c.text, diags);
    ASSERT_FALSE(diags.empty()) << c.name;
    EXPECT_EQ(diags.front().line, c.line) << c.name;
    EXPECT_NE(diags.front().text.find(c.message), std::string::npos) << c.name << ": " << diags.front().text;
  }
}

TEST_F(LibraryTextTest, DeletedEntryMayRepeatAName) {
  Diagnostics diags;
  // Flag 0x20 marks the first entry deleted, which takes it out of the duplicate check that the
  // "name twice" case runs into.
  compile_text("object \"a\" flags=0x20\n end\nobject \"a\"\n end\n", diags);
  EXPECT_TRUE(diags.empty());
}

TEST_F(LibraryTextTest, ProgramCheckNamesUnboundAndMisplacedFunctions) {
  LibrarySource lib;
  Diagnostics diags;
  ASSERT_TRUE(parse_library_text(
      "object \"stores\"\n head fn3=\"val_stores_form\"\n"
      " item field\n  field fn2=\"end_store_id\"\n  picture \"X\"\n end\n",
      lib, diags));
  // The check works on the parsed source, so no image has to be compiled first. It adds its
  // findings to the messages already there.
  check_program(lib, diags);
  // The order of the findings is left open: a match anywhere in the list counts.
  auto has = [&](const std::string& what) {
    for (const auto& d : diags)
      if (d.text.find(what) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("\"val_stores_form\" is not one the program binds"));
  EXPECT_TRUE(has("\"end_store_id\" belongs in a field's leave function"));
  EXPECT_TRUE(has("the program loads \"main_menu\", which is missing"));
  // The library does define "stores", so of the objects the program loads this one must not be
  // reported.
  EXPECT_FALSE(has("\"stores\", which is missing"));
}

// A file that cannot be opened gives an empty string, not an error; the callers notice through the
// checks that follow. Binary mode keeps the bytes as they are.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program's own library: its source compiles clean of every check, the built file is
// that compile, and a dump of it compiles to the same bytes.
TEST_F(LibraryTextTest, ProgramLibraryRoundTripsAndMatchesTheBuild) {
  LibrarySource lib;
  Diagnostics diags;
  ASSERT_TRUE(parse_library_text(read_file(QV_TEST_SOURCE_DIR "/data/qvscreen.src"), lib, diags));
  std::vector<std::uint8_t> first;
  ASSERT_TRUE(compile_image(lib, first, diags));
  check_program(lib, diags);
  // Each message becomes a failure of its own with its line in the source, and the test still goes
  // on to compare the bytes.
  for (const auto& d : diags) ADD_FAILURE() << d.line << ": " << d.text;

  const std::string built = read_file(QV_TEST_BINARY_DIR "/data/qvscreen.vvd");
  EXPECT_EQ(std::vector<std::uint8_t>(built.begin(), built.end()), first);

  LibrarySource read;
  ASSERT_TRUE(read_image(save(first), read, diags));
  // If the dumped text failed to compile, the result would be empty and differ from first, so the
  // comparison covers that failure too.
  EXPECT_EQ(compile_text(print_library_text(read), diags), first);
}

// The compiler reads its output back through the reader and the kit and compares each form's
// record layout with the program's record.
TEST_F(LibraryTextTest, LoadCheckComparesRecordLayouts) {
  std::string text = read_file(QV_TEST_SOURCE_DIR "/data/qvscreen.src");
  Diagnostics diags;
  const auto good = compile_text(text, diags);
  ASSERT_TRUE(diags.empty());
  // The unchanged source has to pass first; otherwise the single message expected below could come
  // from another form.
  check_loads(save(good), diags);
  EXPECT_TRUE(diags.empty()) << diags.front().text;

  // The error number as a long instead of an integer: two bytes more than the program's record.
  const std::string from = "field type=2 length=5 name=\"error_no\"";
  // If the source no longer holds this text, find returns npos and replace throws, so the test
  // fails instead of checking an unchanged library.
  text.replace(text.find(from), from.size(), "field type=3 length=5 name=\"error_no\"");
  check_loads(save(compile_text(text, diags)), diags);
  ASSERT_EQ(diags.size(), 1u);
  // A long takes 4 bytes where an integer takes 2, so the form's 122 bytes become 124.
  EXPECT_EQ(diags[0].text, "object \"db_error\": its fields take 124 bytes, the program's record has 122");
}

TEST(BoundNames, AreTheFortyFourInAsciiOrder) {
  const auto names = bound_names();
  ASSERT_EQ(names.size(), 44u);
  // Strictly less also rules out a name listed twice. The std::string on the left makes the
  // comparison go by characters and not by address.
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(std::string(names[i - 1].name), names[i].name);
}

}  // namespace
}  // namespace qv::vvdc
