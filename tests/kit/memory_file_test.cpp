/*
 * Reads small files of exact bytes into memory files and checks the rows that come out, then the
 * blocks that keywords select from them. The fixture writes a file, mf_rd loads it into an object
 * made by memfile_define, and mf_kwdset picks the current block. The rows helper shows everything
 * stored, keyword lines included, while block shows the current selection. Failing calls return 0
 * and leave their reason in kit_error, which is cleared beforehand so that an old code cannot pass
 * for the new one.
 */
#include "platform/kit/memory_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/kit/kit_error.h"
#include "tests/support/temp_dir.h"

namespace qv::kit {
namespace {

class MemoryFileTest : public ::testing::Test {
 protected:
  // Binary mode keeps CR, LF and Ctrl-Z as given. The stream is a temporary, so the file is closed
  // and complete before its path is handed back. Writing the same name again replaces the file.
  std::string write(const std::string& name, const std::string& bytes) {
    auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // Row 0 is the first line below the keyword line; with no keyword selected the block is the
  // whole file.
  static std::vector<std::string> block(const memory_file& mf) {
    std::vector<std::string> out;
    for (int i = 0; i < mf.block_rows(); ++i) out.emplace_back(mf.block_row(i));
    return out;
  }
  static std::vector<std::string> rows(const memory_file& mf) {
    std::vector<std::string> out;
    for (int i = 0; i < mf.row_count(); ++i) out.push_back(mf.row(i).text);
    return out;
  }
  qv::testing::TempDir dir_;
};

using Rows = std::vector<std::string>;

TEST_F(MemoryFileTest, DefineSetsMagicAndSizes) {
  auto mf = memfile_define(50, 80);
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(mf->magic(), 0x464D);
  EXPECT_EQ(mf->row_capacity(), 50);
  EXPECT_EQ(mf->row_width(), 80);
  EXPECT_EQ(mf->row_count(), 0);
  EXPECT_EQ(mf->current_keyword(), nullptr);
}

// Line ends, Ctrl-Z and tabs, one case per row.
struct LineCase {
  const char* name;
  std::string bytes;
  Rows rows;
};

// Two different end characters in a row count as one line end, the same one twice counts as two. A
// tab fills up to the next multiple of 8: after "abcde" it adds 3 blanks, at column 0 it adds 8.
TEST_F(MemoryFileTest, LineRules) {
  // In these literals the letter after \x1A must not be a hex digit, or the escape would take it
  // in.
  const std::vector<LineCase> cases = {
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lfcr", "a\n\rb\n\r", {"a", "b"}},
      {"cr only", "a\rb\r", {"a", "b"}},
      {"cr cr is two ends", "a\r\rb", {"a", "", "b"}},
      {"lf lf is two ends", "a\n\nb\n", {"a", "", "b"}},
      {"last line without end", "a\nb", {"a", "b"}},
      {"ctrl-z mid line gives two rows", std::string("text\x1Amore\n"), {"text", "more"}},
      {"ctrl-z at line start ends the file", std::string("one\n\x1Atwo\n"), {"one"}},
      {"tab at column 5", "abcde\tX\n", {"abcde   X"}},
      {"tab at column 0", "\tX\n", {"        X"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    auto mf = memfile_define(10, 80);
    ASSERT_EQ(mf_rd(write("f.txt", c.bytes), *mf), 1) << c.name;
    EXPECT_EQ(rows(*mf), c.rows) << c.name;
  }
}

// Of the 600 characters 512 are kept; the other 88 are skipped up to the line end, so they do not
// turn up as a row of their own.
TEST_F(MemoryFileTest, LongLineIsCutAndTheNextLineReadNormally) {
  auto mf = memfile_define(150, 512);
  ASSERT_EQ(mf_rd(write("h.txt", std::string(600, 'x') + "\r\nnext\r\n"), *mf), 1);
  ASSERT_EQ(mf->row_count(), 2);
  EXPECT_EQ(mf->row(0).text, std::string(512, 'x'));
  EXPECT_EQ(mf->row(1).text, "next");
  EXPECT_EQ(mf->widest(), 512);
}

// With a width of 4 the rest "efgh" is dropped, and the skipping must stop at a lone CR, not look
// for an LF.
TEST_F(MemoryFileTest, LongLineEndedByCrOnlyDoesNotSwallowTheNextLine) {
  auto mf = memfile_define(10, 4);
  ASSERT_EQ(mf_rd(write("c.txt", "abcdefgh\rnext\r"), *mf), 1);
  EXPECT_EQ(rows(*mf), (Rows{"abcd", "next"}));
}

TEST_F(MemoryFileTest, CapacityIsExactlyTheRowCount) {
  std::string lines;
  for (int i = 0; i < 150; ++i) lines += "line " + std::to_string(i) + "\n";
  auto mf = memfile_define(150, 512);
  EXPECT_EQ(mf_rd(write("150.txt", lines), *mf), 1);
  EXPECT_EQ(mf->row_count(), 150);

  kit_error = 0;
  // One row too many fails the whole read: the object ends up empty, holding neither the first 150
  // lines nor the earlier contents.
  EXPECT_EQ(mf_rd(write("151.txt", lines + "one too many\n"), *mf), 0);
  EXPECT_EQ(kit_error, 9);
  EXPECT_EQ(mf->row_count(), 0);
}

TEST_F(MemoryFileTest, MissingFileGivesError2) {
  auto mf = memfile_define(10, 80);
  kit_error = 0;
  EXPECT_EQ(mf_rd((dir_ / "nope.chc").string(), *mf), 0);
  EXPECT_EQ(kit_error, 2);
}

// The file is written in capitals and asked for in small letters. The count of 2 includes the
// keyword line.
TEST_F(MemoryFileTest, NameFromDosIsFoundWithoutRegardToCase) {
  write("QV.CHC", "*K\nrow\n");
  auto mf = memfile_define(10, 80);
  ASSERT_EQ(mf_rd((dir_ / "qv.chc").string(), *mf), 1);
  EXPECT_EQ(mf->row_count(), 2);
}

TEST_F(MemoryFileTest, KeywordBlocks) {
  auto mf = memfile_define(20, 80);
  ASSERT_EQ(mf_rd(write("qv.chc", "intro\n*PORTS\nCOM1\nCOM2\n*BAUD\n2400\n9600\n19200\n"), *mf), 1);
  // The text before the first keyword and the keyword lines count as rows too: 1 + 3 + 4 = 8.
  EXPECT_EQ(mf->row_count(), 8);

  ASSERT_EQ(mf_kwdset("*BAUD", *mf), 1);
  EXPECT_EQ(block(*mf), (Rows{"2400", "9600", "19200"}));
  EXPECT_EQ(*mf->current_keyword(), "*BAUD");
  EXPECT_EQ(mf->block_widest(), 5);

  ASSERT_EQ(mf_kwdset("*PORTS", *mf), 1);
  EXPECT_EQ(block(*mf), (Rows{"COM1", "COM2"}));

  // A null keyword undoes the selection and makes all 8 rows the block again.
  ASSERT_EQ(mf_kwdset(nullptr, *mf), 1);
  EXPECT_EQ(mf->block_rows(), 8);
  EXPECT_EQ(mf->current_keyword(), nullptr);

  kit_error = 0;
  EXPECT_EQ(mf_kwdset("*ports", *mf), 0) << "keywords compare with case";
  EXPECT_EQ(kit_error, 10);
  EXPECT_EQ(mf_kwdset("*PORT", *mf), 0) << "keywords compare whole";
}

TEST_F(MemoryFileTest, DeferredBlockIsReadOnSelectionAndDroppedAfter) {
  const std::string path = write("d.txt", "*ONE\na\n*LATER,A\nx1\nx2\nx3\n*TWO\nb\n");
  auto mf = memfile_define(20, 80);
  ASSERT_EQ(mf_rd(path, *mf), 1);
  EXPECT_TRUE(mf->keeps_file());
  // The ",A" is taken off the stored keyword, and the three lines below it are not stored.
  EXPECT_EQ(rows(*mf), (Rows{"*ONE", "a", "*LATER", "*TWO", "b"}));
  // The negative count marks a deferred block and gives its length, 3 lines still in the file.
  EXPECT_EQ(mf->row(2).block_lines, -3);

  // What is in the file at selection time is what the block shows.
  { std::ofstream(path, std::ios::binary) << "*ONE\na\n*LATER,A\ny1\ny2\ny3\n*TWO\nb\n"; }
  // The rewritten file has lines of the same lengths, so the block is still at the same place in
  // it. Getting the y lines proves they were not kept from the first read.
  ASSERT_EQ(mf_kwdset("*LATER", *mf), 1);
  EXPECT_EQ(block(*mf), (Rows{"y1", "y2", "y3"}));
  // The 5 stored rows plus the 3 read in for the selection.
  EXPECT_EQ(mf->row_count(), 8);

  // Selecting another keyword removes the deferred rows, so the count is back to 5 and *TWO still
  // finds its own row.
  ASSERT_EQ(mf_kwdset("*TWO", *mf), 1);
  EXPECT_EQ(block(*mf), (Rows{"b"}));
  EXPECT_EQ(rows(*mf), (Rows{"*ONE", "a", "*LATER", "*TWO", "b"}));

  ASSERT_EQ(mf_clr(*mf), 1);
  EXPECT_FALSE(mf->keeps_file());
}

// Reading succeeds, as just the two keyword lines are stored. Selecting *BIG would need 2 + 3 = 5
// rows where 3 are allowed.
TEST_F(MemoryFileTest, DeferredBlockThatDoesNotFitGivesError9) {
  auto mf = memfile_define(3, 80);
  ASSERT_EQ(mf_rd(write("d.txt", "*A\n*BIG,A\n1\n2\n3\n"), *mf), 1);
  kit_error = 0;
  EXPECT_EQ(mf_kwdset("*BIG", *mf), 0);
  EXPECT_EQ(kit_error, 9);
}

// The keyword line of a manual block is kept without its lines, yet selecting it fails with the
// same code as an unknown keyword.
TEST_F(MemoryFileTest, ManualBlockCannotBeSelected) {
  auto mf = memfile_define(10, 80);
  ASSERT_EQ(mf_rd(write("m.txt", "*MAN,M\nhidden\nhidden\n*NEXT\nshown\n"), *mf), 1);
  EXPECT_EQ(rows(*mf), (Rows{"*MAN", "*NEXT", "shown"}));
  kit_error = 0;
  EXPECT_EQ(mf_kwdset("*MAN", *mf), 0);
  EXPECT_EQ(kit_error, 10);
}

// A second read starts afresh: old rows and the selected keyword are both gone, so no block refers
// to rows that were replaced.
TEST_F(MemoryFileTest, RereadReplacesContents) {
  auto mf = memfile_define(10, 80);
  ASSERT_EQ(mf_rd(write("a.txt", "*K\n1\n"), *mf), 1);
  ASSERT_EQ(mf_kwdset("*K", *mf), 1);
  ASSERT_EQ(mf_rd(write("b.txt", "x\ny\n"), *mf), 1);
  EXPECT_EQ(rows(*mf), (Rows{"x", "y"}));
  EXPECT_EQ(mf->current_keyword(), nullptr);
}

TEST_F(MemoryFileTest, TextReadLineReportsEndOfFile) {
  const std::string path = write("t.txt", "ab\n");
  FilePtr f(std::fopen(path.c_str(), "rb"));
  std::string buf;
  // The result is the length without the line end; -1 is kept for the end of the file, after the
  // last line has been given.
  EXPECT_EQ(text_read_line(f.get(), buf, 80, '\n', 8), 2);
  EXPECT_EQ(buf, "ab");
  EXPECT_EQ(text_read_line(f.get(), buf, 80, '\n', 8), -1);
}

}  // namespace
}  // namespace qv::kit
