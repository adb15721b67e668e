/*
 * Reads a library file one record at a time over a C stream. Opening measures the file, and that
 * size then limits seeks and record lengths. Each record read starts with its six-byte head, after
 * which the record is skipped, rewound to or read in full, so the stream position carries the
 * state between calls.
 */
#include "screenkit/library_file.h"

#include <array>
#include <filesystem>

#include "common/dos_names.h"

namespace qv::screenkit {

int LibraryFile::open(const std::string& path) {
  // A library copied from DOS may carry its name in capitals.
  const std::filesystem::path given(path);
  const std::filesystem::path folder = given.has_parent_path() ? given.parent_path() : ".";
  const std::filesystem::path found = resolve_nocase(folder, given.filename().string());
  // A bare file name is looked up in "." but opened without that folder prefix.
  file_.reset(std::fopen((given.has_parent_path() ? found : found.filename()).c_str(), "rb"));
  if (!file_) return st_open;
  if (std::fseek(file_.get(), 0, SEEK_END) != 0 || (size_ = std::ftell(file_.get())) < 0 ||
      std::fseek(file_.get(), 0, SEEK_SET) != 0) {
    file_.reset();
    return st_open;
  }
  return st_ok;
}

int LibraryFile::close() {
  // Closing a file that is not open succeeds. Below, release() gives up ownership first, so the
  // deleter cannot close the stream again.
  if (!file_) return st_ok;
  return std::fclose(file_.release()) == 0 ? st_ok : 5;
}

int LibraryFile::seek(long offset) {
  // An offset equal to the size is allowed, so skipping the last record succeeds and the next head
  // read reports st_eof.
  if (!file_ || offset < 0 || offset > size_) return st_seek;
  return std::fseek(file_.get(), offset, SEEK_SET) == 0 ? st_ok : st_seek;
}

long LibraryFile::tell() const { return file_ ? std::ftell(file_.get()) : -1; }

int LibraryFile::read_head(RecordHead& head) {
  if (!file_) return st_read;
  std::array<std::uint8_t, record_head_size> b{};
  const std::size_t n = std::fread(b.data(), 1, b.size(), file_.get());
  if (n != b.size()) return std::ferror(file_.get()) ? st_read : st_eof;
  head.tag = get_i16(b, 0);
  head.length = get_i32(b, 2);
  // A length below the head itself would make a skip stand still or go backwards.
  if (head.length < static_cast<std::int32_t>(record_head_size)) return st_read;
  return st_ok;
}

int LibraryFile::next_record(RecordHead& head, bool skip) {
  const long start = tell();
  int st = read_head(head);
  if (st != st_ok) {
    seek(start);
    return st;
  }
  // With a size of 100, a 40-byte record at 70 would end at 110, so it is refused and the position
  // restored.
  if (start + static_cast<long>(head.length) > size_) {
    seek(start);
    return st_eof;
  }
  return seek(skip ? start + head.length : start);
}

int LibraryFile::read_body(Kind expected, std::vector<std::uint8_t>& body) {
  const long start = tell();
  RecordHead head;
  int st = read_head(head);
  if (st != st_ok) return st;
  if (head.kind() != expected) {
    seek(start);
    return st_wrong_kind;
  }
  const long body_size = head.length - static_cast<long>(record_head_size);
  // Checked before the resize, so a damaged length cannot demand a huge buffer. Unlike
  // next_record, this leaves the file just after the head.
  if (start + static_cast<long>(head.length) > size_) return st_eof;
  body.resize(static_cast<std::size_t>(body_size));
  if (body_size > 0 && std::fread(body.data(), 1, body.size(), file_.get()) != body.size())
    return std::ferror(file_.get()) ? st_read : st_eof;
  return st_ok;
}

}  // namespace qv::screenkit
