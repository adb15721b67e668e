// Keyword text files held in memory: the help text and the choice lists.
//
// The file format is plain text, no header. Lines end at CR, LF, CR LF or LF CR (two different
// line-end characters in a row count as one line end; CR CR and LF LF are two). Ctrl-Z or the
// end of the file ends the last line, and ends the file when nothing was read before it. Tabs
// become blanks up to the next multiple of 8 columns. A line longer than the memory file's row
// width is cut there and the rest of that line is dropped.
//
// A line that starts with "*" is a keyword line; the lines after it, up to the next keyword
// line, are its block. Lines before the first keyword belong to no block. A keyword line that
// ends with ",A" opens a deferred block: its lines stay in the file and are read in only while
// the keyword is selected. One that ends with ",M" is deferred too but is only ever loaded on
// request, which this program never makes, so selecting it fails. The keyword is the line
// without that marker; keywords compare exactly, case included.
//
// Operations set `kit_error` when they fail: 1 out of memory, 2 the file cannot be opened,
// 5 it cannot be closed, 9 more lines than rows, 10 keyword not found.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::kit {

inline constexpr std::uint16_t memory_file_magic = 0x464D;  // "MF"

// Option bit of the help memory file: the list keys may scroll one row further, so the last
// line of a block can be brought up to the top of the help window.
inline constexpr std::uint16_t mf_scroll_past_end = 0x0001;

// Marker of a keyword row's block.
enum class BlockKind : std::uint8_t { plain, deferred_auto /* ",A" */, deferred_manual /* ",M" */ };

struct MemoryRow {
  std::string text;  // a keyword row holds its keyword, without the ",A" / ",M" marker
  // Keyword rows only: the lines of the block (negative while a deferred block is out of
  // memory) and the file offset of its first line.
  std::int16_t block_lines = 0;
  long block_pos = 0;
  BlockKind kind = BlockKind::plain;

  bool is_keyword() const { return !text.empty() && text[0] == '*'; }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class memory_file {
 public:
  memory_file(std::uint16_t capacity, std::uint16_t width);
  ~memory_file();
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;

  std::uint16_t magic() const { return magic_; }
  std::uint16_t row_capacity() const { return capacity_; }
  std::uint16_t row_width() const { return width_; }
  std::uint16_t options() const { return options_; }
  void set_options(std::uint16_t bits) { options_ = bits; }

  // Rows in memory, keyword rows included.
  int row_count() const { return static_cast<int>(rows_.size()); }
  const MemoryRow& row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
  // Length of the widest row in memory.
  int widest() const;

  // The current block: the rows after the selected keyword's row up to the next keyword row,
  // or the whole file when no keyword is selected.
  const std::string* current_keyword() const;  // null: the whole file
  int block_first() const { return block_first_; }
  int block_rows() const { return block_rows_; }
  int block_widest() const { return block_widest_; }
  // Row i of the current block (0 .. block_rows() - 1).
  std::string_view block_row(int i) const { return rows_[static_cast<std::size_t>(block_first_ + i)].text; }

  // True while deferred blocks keep the file open.
  bool keeps_file() const { return kept_file_ != nullptr; }

 private:
  friend int mf_rd(const std::string& path, memory_file& mf);
  friend int mf_kwdset(const char* keyword, memory_file& mf);
  friend int mf_clr(memory_file& mf);
  friend std::unique_ptr<memory_file> memfile_define(std::uint16_t rows, std::uint16_t width);

  void select_whole_file();
  void select_block(int keyword_row);
  int keyword_row_of_block_end(int keyword_row) const;

  std::uint16_t magic_ = memory_file_magic;
  std::uint16_t capacity_;
  std::uint16_t width_;
  std::uint16_t options_ = 0;
  std::vector<MemoryRow> rows_;
  int current_ = -1;  // keyword row of the current block, -1 for the whole file
  int block_first_ = 0;
  int block_rows_ = 0;
  int block_widest_ = 0;
  FilePtr kept_file_;
  std::string line_buffer_;
};

// A memory file of `rows` rows of at most `width` characters; null with kit_error 1 when
// memory is exhausted.
std::unique_ptr<memory_file> memfile_define(std::uint16_t rows, std::uint16_t width);

// Reads a keyword text file into `mf`, replacing what it held. 1, or 0 with kit_error set;
// after a failure the memory file is empty.
int mf_rd(const std::string& path, memory_file& mf);

// Makes the block of `keyword` current (null: the whole file). 1, or 0 with kit_error set
// (9: a deferred block does not fit, 10: no such keyword, or a ",M" block).
int mf_kwdset(const char* keyword, memory_file& mf);

// Empties the memory file and closes a kept file. 1, or 0 with kit_error 5.
int mf_clr(memory_file& mf);

// Frees the memory file (emptying it first).
void memfile_free(std::unique_ptr<memory_file> mf);

// A row holding a copy of `text`; a keyword row when the text begins with "*".
MemoryRow memfile_dup_row(std::string_view text);

// Reads one line of a keyword text file into `buffer` (at most `width` characters), ending at
// `end_char` (or the other line-end character, see the format above), Ctrl-Z or the end of the
// file, with tabs expanded to multiples of `tab_width`. The line's length, or -1 when the file
// ends before any character of the line was read.
int text_read_line(std::FILE* file, std::string& buffer, int width, int end_char, int tab_width);

}  // namespace qv::kit
