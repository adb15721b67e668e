// Byte codecs of the screen library's records (format: library_format.h): a record's body
// decoded from, or encoded into, its bytes through the record's field list.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "screenkit/library_format.h"

namespace qv::screenkit {

// Reader statuses (lib_error_code turns them into kit error numbers).
enum Status : int {
  st_ok = 0,
  st_memory = 1,
  st_read = 3,
  st_seek = 6,
  st_build = 12,
  st_not_library = 13,
  st_unlock = 14,
  st_empty_name = 73,
  st_eof = 74,
  st_locked = 75,
  st_open = 76,
  st_wrong_kind = 77,
  st_not_found = 80,
  st_lock_create = 84,
  st_lock_not_dir = 85,
};

// Decodes fields from a record body. A field that runs past the body, a string count below 1
// or above its maximum, or a string without its closing NUL makes the record unreadable
// (st_read); the fields after the first fault are left as they were.
class FieldDecoder {
 public:
  explicit FieldDecoder(const_byte_span body) : body_(body) {}

  void i16(const char*, std::int16_t& v) {
    if (take(2)) v = get_i16(body_, pos_ - 2);
  }
  void i32(const char*, std::int32_t& v) {
    if (take(4)) v = get_i32(body_, pos_ - 4);
  }
  void u8(const char*, std::uint8_t& v) {
    if (take(1)) v = body_[pos_ - 1];
  }
  template <std::size_t N>
  void raw(const char*, Raw<N>& v) {
    if (take(N))
      for (std::size_t i = 0; i < N; ++i) v[i] = body_[pos_ - N + i];
  }
  void str(const char*, Str& s, int max) {
    std::int16_t count = 0;
    i16(nullptr, count);
    if (status_ != st_ok) return;
    if (count < 1 || count > max) {
      status_ = st_read;
      return;
    }
    if (!take(static_cast<std::size_t>(count))) return;
    const std::size_t at = pos_ - static_cast<std::size_t>(count);
    if (body_[at + static_cast<std::size_t>(count) - 1] != 0) {
      status_ = st_read;
      return;
    }
    s.bytes.assign(reinterpret_cast<const char*>(body_.data() + at), static_cast<std::size_t>(count) - 1);
  }

  int status() const { return status_; }
  std::size_t used() const { return pos_; }

 private:
  bool take(std::size_t n) {
    if (status_ != st_ok) return false;
    if (body_.size() - pos_ < n) {
      status_ = st_read;
      return false;
    }
    pos_ += n;
    return true;
  }

  const_byte_span body_;
  std::size_t pos_ = 0;
  int status_ = st_ok;
};

// Appends fields to a byte vector. A string longer than its field allows is a fault of the
// caller (the compiler checks before it encodes); it is recorded in `overlong`.
class FieldEncoder {
 public:
  explicit FieldEncoder(std::vector<std::uint8_t>& out) : out_(out) {}

  void i16(const char*, const std::int16_t& v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  void i32(const char*, const std::int32_t& v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void u8(const char*, const std::uint8_t& v) { out_.push_back(v); }
  template <std::size_t N>
  void raw(const char*, const Raw<N>& v) {
    out_.insert(out_.end(), v.begin(), v.end());
  }
  void str(const char*, const Str& s, int max) {
    const auto count = static_cast<std::int16_t>(s.bytes.size() + 1);
    if (static_cast<int>(s.bytes.size()) + 1 > max) overlong = true;
    i16(nullptr, count);
    out_.insert(out_.end(), s.bytes.begin(), s.bytes.end());
    out_.push_back(0);
  }

  bool overlong = false;

 private:
  std::vector<std::uint8_t>& out_;
};

// The encoder works on const records; describe() takes them mutable, so encoding goes
// through a copy.
template <class R>
std::vector<std::uint8_t> encode_record(Kind kind, const R& record, bool* overlong = nullptr) {
  std::vector<std::uint8_t> out(record_head_size, 0);
  FieldEncoder enc(out);
  R copy = record;
  describe(enc, copy);
  put_i16(out, 0, static_cast<std::int16_t>(kind));
  put_i32(out, 2, static_cast<std::int32_t>(out.size()));
  if (overlong) *overlong = enc.overlong;
  return out;
}

// Appends a record's bytes to `out`; `overlong` is set (never cleared) when one of its strings
// was longer than its field.
template <class R>
void append_record(std::vector<std::uint8_t>& out, Kind kind, const R& record, bool& overlong) {
  bool o = false;
  const std::vector<std::uint8_t> bytes = encode_record(kind, record, &o);
  overlong = overlong || o;
  out.insert(out.end(), bytes.begin(), bytes.end());
}

template <class R>
int decode_record(const_byte_span body, R& record) {
  FieldDecoder dec(body);
  describe(dec, record);
  return dec.status();
}

}  // namespace qv::screenkit
