// An open screen library file read record by record (format: library_format.h). Every read
// is bounded by the record's own length and by the file's size, so a damaged file gives a
// status, never a read outside a buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "screenkit/library_format.h"
#include "screenkit/record_codec.h"

namespace qv::screenkit {

struct RecordHead {
  std::int16_t tag = 0;
  std::int32_t length = 0;
  Kind kind() const { return static_cast<Kind>(tag); }
};

class LibraryFile {
 public:
  // lib_open_file: opens the file for reading; st_open when it cannot be opened.
  int open(const std::string& path);
  // Closes the file: st_ok, or 5 when the close fails.
  int close();
  bool is_open() const { return file_ != nullptr; }

  int seek(long offset);  // st_ok or st_seek
  long tell() const;

  // lib_next_record: reads the next record's head; `skip` moves past the record, otherwise
  // the file returns to the record's start. st_eof at the end of the file, st_read for a
  // length below the record head.
  int next_record(RecordHead& head, bool skip);

  // lib_read_record: one record of the expected kind into `record`. st_wrong_kind (the file
  // back at the record's start) when the next record is of another kind.
  template <class R>
  int read_record(Kind expected, R& record) {
    std::vector<std::uint8_t> body;
    int st = read_body(expected, body);
    if (st != st_ok) return st;
    return decode_record(body, record);
  }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  int read_head(RecordHead& head);
  int read_body(Kind expected, std::vector<std::uint8_t>& body);

  std::unique_ptr<std::FILE, Closer> file_;
  long size_ = 0;
};

}  // namespace qv::screenkit
