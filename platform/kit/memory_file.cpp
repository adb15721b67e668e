/*
 * Holds a keyword text file as a vector of rows and lets one block of it, or the whole file, be
 * current. mf_rd fills the rows but leaves the lines of marked blocks in the file, noting a
 * negative line count and a file offset on their keyword row. mf_kwdset later reads an ",A" block
 * in behind its keyword row and drops it when another keyword is chosen, so the numbers of the
 * rows below shift with the selection. Both read through text_read_line with the same width and
 * tabs, so that lines are counted alike.
 */
#include "platform/kit/memory_file.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "common/dos_names.h"

#include "platform/kit/kit_error.h"

namespace qv::kit {

namespace {

constexpr int ctrl_z = 26;
constexpr int cr = '\r';
constexpr int lf = '\n';
constexpr int tab_width = 8;

// Returns 0, the failure result of the functions here, so that a caller can set the error and
// return in one statement.
int fail(int error) {
  kit_error = static_cast<std::int16_t>(error);
  return 0;
}

// After a CR or LF: swallows the other one of the pair, so CR LF and LF CR end one line.
void swallow_pair(std::FILE* f, int first) {
  int next = std::getc(f);
  if (next == EOF) return;
  if ((next == cr || next == lf) && next != first) return;
  // A second CR after a CR, or a second LF after an LF, goes back too: it ends an empty line of
  // its own.
  std::ungetc(next, f);
}

bool is_line_end(int c, int end_char) { return c == cr || c == lf || c == end_char; }

// The deferred-block marker at the end of a keyword line.
BlockKind marker_of(std::string_view line) {
  // Three characters are the least that hold "*" and a marker: "*,A" gives the keyword "*". The
  // marker is looked for in the line as already cut to the row width, so with width 10 the line
  // "*LONGNAME,A" loses its "A" and counts as plain.
  if (line.size() < 3 || line[line.size() - 2] != ',') return BlockKind::plain;
  if (line.back() == 'A') return BlockKind::deferred_auto;
  if (line.back() == 'M') return BlockKind::deferred_manual;
  return BlockKind::plain;
}

}  // namespace

int text_read_line(std::FILE* file, std::string& buffer, int width, int end_char, int tabs) {
  buffer.clear();
  bool read_any = false;
  for (;;) {
    int c = std::getc(file);
    if (c == EOF || c == ctrl_z) {
      if (!read_any) return -1;
      return static_cast<int>(buffer.size());
    }
    // Set before the line-end test, so that a blank line gives length 0. With -1 instead, mf_rd
    // would stop at the first blank line.
    read_any = true;
    if (is_line_end(c, end_char)) {
      if (c == cr || c == lf) swallow_pair(file, c);
      return static_cast<int>(buffer.size());
    }
    const int n = static_cast<int>(buffer.size());
    if (n >= width) continue;  // the row is full: the rest of this line is dropped
    if (c == '\t' && tabs > 0) {
      // With tabs of 8 and 5 characters read, the stop is column 8 and 3 blanks are added. With 18
      // read and a width of 20, the stop would be 24 and is held to 20, which adds 2.
      int stop = std::min((n / tabs + 1) * tabs, width);
      buffer.append(static_cast<std::size_t>(stop - n), ' ');
    } else {
      buffer.push_back(static_cast<char>(c));
    }
  }
}

memory_file::memory_file(std::uint16_t capacity, std::uint16_t width)
    : capacity_(capacity), width_(width) {
  // Takes the room for all rows at once, so a shortage shows up inside memfile_define, which turns
  // it into kit_error 1.
  rows_.reserve(capacity);
}

memory_file::~memory_file() { mf_clr(*this); }

int memory_file::widest() const {
  int w = 0;
  for (const auto& r : rows_) w = std::max(w, static_cast<int>(r.text.size()));
  return w;
}

const std::string* memory_file::current_keyword() const {
  return current_ < 0 ? nullptr : &rows_[static_cast<std::size_t>(current_)].text;
}

void memory_file::select_whole_file() {
  current_ = -1;
  block_first_ = 0;
  block_rows_ = row_count();
  block_widest_ = widest();
}

// Gives the row number one past the block: the next keyword row, or row_count() when no keyword
// follows.
int memory_file::keyword_row_of_block_end(int keyword_row) const {
  int i = keyword_row + 1;
  while (i < row_count() && !rows_[static_cast<std::size_t>(i)].is_keyword()) ++i;
  return i;
}

// The row given must be a keyword row. With keywords at rows 3 and 7, the block starts at row 4
// and has 3 rows; two keyword rows in succession give a block of 0 rows.
void memory_file::select_block(int keyword_row) {
  current_ = keyword_row;
  block_first_ = keyword_row + 1;
  int end = keyword_row_of_block_end(keyword_row);
  block_rows_ = end - block_first_;
  block_widest_ = 0;
  for (int i = block_first_; i < end; ++i)
    block_widest_ = std::max(block_widest_, static_cast<int>(rows_[static_cast<std::size_t>(i)].text.size()));
}

std::unique_ptr<memory_file> memfile_define(std::uint16_t rows, std::uint16_t width) {
  try {
    auto mf = std::make_unique<memory_file>(rows, width);
    mf->select_whole_file();
    return mf;
  } catch (const std::bad_alloc&) {
    kit_error = 1;
    return nullptr;
  }
}

int mf_clr(memory_file& mf) {
  mf.rows_.clear();
  mf.line_buffer_.clear();
  mf.line_buffer_.shrink_to_fit();
  mf.select_whole_file();
  if (mf.kept_file_) {
    // Released first, so that the FilePtr does not close the stream a second time and the result
    // of fclose can be checked. The rows are already gone by then, even when closing fails.
    std::FILE* f = mf.kept_file_.release();
    if (std::fclose(f) != 0) return fail(5);
  }
  return 1;
}

// The parameter owns the memory file, so it is destroyed on return. The destructor calls mf_clr
// again, which then finds nothing left to close.
void memfile_free(std::unique_ptr<memory_file> mf) {
  if (mf) mf_clr(*mf);
}

MemoryRow memfile_dup_row(std::string_view text) {
  MemoryRow row;
  row.text = std::string(text);
  return row;
}

int mf_rd(const std::string& path, memory_file& mf) {
  if (!mf_clr(mf)) return 0;
  // "qvhelp.txt" and "qv.chc" may come from DOS with their names in capitals.
  const std::filesystem::path given(path);
  const std::filesystem::path folder = given.has_parent_path() ? given.parent_path() : ".";
  const std::filesystem::path found = resolve_nocase(folder, given.filename().string());
  // A bare name is looked up in "." but opened by its file name alone.
  FilePtr file(std::fopen((given.has_parent_path() ? found : found.filename()).c_str(), "rb"));
  if (!file) return fail(2);

  std::string line;
  line.reserve(mf.width_ + 1u);
  int open_deferred = -1;  // keyword row of the deferred block being skipped
  int skipped = 0;
  bool any_deferred = false;

  auto close_deferred = [&] {
    if (open_deferred >= 0) mf.rows_[static_cast<std::size_t>(open_deferred)].block_lines = static_cast<std::int16_t>(-skipped);
    open_deferred = -1;
    skipped = 0;
  };

  while (text_read_line(file.get(), line, mf.width_, lf, tab_width) >= 0) {
    const bool keyword = !line.empty() && line[0] == '*';
    // Must come before the capacity test: lines left in the file take no row and are only counted.
    if (open_deferred >= 0 && !keyword) {
      ++skipped;
      continue;
    }
    if (mf.row_count() >= mf.capacity_) {
      mf_clr(mf);
      return fail(9);
    }
    if (keyword) {
      close_deferred();
      MemoryRow row;
      row.kind = marker_of(line);
      if (row.kind != BlockKind::plain) {
        row.text = line.substr(0, line.size() - 2);
        // The keyword line and its whole line end have been read, so the position is that of the
        // block's first line.
        row.block_pos = std::ftell(file.get());
        open_deferred = mf.row_count();
        any_deferred = true;
      } else {
        row.text = line;
      }
      mf.rows_.push_back(std::move(row));
    } else {
      mf.rows_.push_back(memfile_dup_row(line));
    }
  }
  // The last deferred block has no keyword after it to close it. Left open, its count would stay 0
  // and mf_kwdset would never load it.
  close_deferred();

  // The line counts of the blocks held in memory.
  for (int i = 0; i < mf.row_count(); ++i) {
    // Needs all rows in place, since a block's length is known only from the next keyword row.
    // Deferred rows already have their negative counts and are passed over.
    auto& r = mf.rows_[static_cast<std::size_t>(i)];
    if (r.is_keyword() && r.kind == BlockKind::plain)
      r.block_lines = static_cast<std::int16_t>(mf.keyword_row_of_block_end(i) - i - 1);
  }
  mf.select_whole_file();

  if (any_deferred) {
    // The stream stays open for mf_kwdset to seek in, and the line buffer goes along for its
    // reads.
    mf.kept_file_ = std::move(file);
    mf.line_buffer_ = std::move(line);
    return 1;
  }
  if (std::fclose(file.release()) != 0) {
    mf_clr(mf);
    return fail(5);
  }
  return 1;
}

int mf_kwdset(const char* keyword, memory_file& mf) {
  if (keyword == nullptr) {
    mf.select_whole_file();
    return 1;
  }
  // Choosing the current keyword again keeps its loaded rows and does not touch the file.
  if (mf.current_ >= 0 && mf.rows_[static_cast<std::size_t>(mf.current_)].text == keyword) return 1;

  // A deferred block goes back to the file when another keyword is chosen.
  if (mf.current_ >= 0) {
    auto& cur = mf.rows_[static_cast<std::size_t>(mf.current_)];
    if (cur.kind == BlockKind::deferred_auto && cur.block_lines > 0) {
      // Has to happen before the search below, because erasing moves the later rows up. A loaded
      // block of 12 lines loses its 12 rows and its count becomes -12, which marks it for reading
      // again from the same offset.
      auto first = mf.rows_.begin() + mf.current_ + 1;
      mf.rows_.erase(first, first + cur.block_lines);
      cur.block_lines = static_cast<std::int16_t>(-cur.block_lines);
    }
    // From here on a failure leaves the whole file current, not the former block.
    mf.select_whole_file();
  }

  for (int i = 0; i < mf.row_count(); ++i) {
    auto& r = mf.rows_[static_cast<std::size_t>(i)];
    // The first row with this keyword decides; a later duplicate is never reached.
    if (!r.is_keyword() || r.text != keyword) continue;
    if (r.kind == BlockKind::deferred_manual) return fail(10);
    // A deferred block without lines has count 0, so it is selected as an empty block with no file
    // access.
    if (r.kind == BlockKind::deferred_auto && r.block_lines < 0) {
      const int lines = -r.block_lines;
      // With a capacity of 100 and 95 rows in memory, a block of 5 lines fits and one of 6 fails.
      // The count stays negative, so the block can be tried again later.
      if (mf.row_count() + lines > mf.capacity_) return fail(9);
      if (!mf.kept_file_ || std::fseek(mf.kept_file_.get(), r.block_pos, SEEK_SET) != 0) return fail(3);
      std::vector<MemoryRow> block;
      block.reserve(static_cast<std::size_t>(lines));
      for (int n = 0; n < lines; ++n) {
        if (text_read_line(mf.kept_file_.get(), mf.line_buffer_, mf.width_, lf, tab_width) < 0) break;
        block.push_back(memfile_dup_row(mf.line_buffer_));
      }
      // The file may have changed since it was read: the block holds what is there now.
      mf.rows_[static_cast<std::size_t>(i)].block_lines = static_cast<std::int16_t>(block.size());
      mf.rows_.insert(mf.rows_.begin() + i + 1, std::make_move_iterator(block.begin()),
                      std::make_move_iterator(block.end()));
    }
    mf.select_block(i);
    return 1;
  }
  return fail(10);
}

}  // namespace qv::kit
