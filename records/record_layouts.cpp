/*
 * Turns the raw bytes of stored records into structs and back. A layout's fields and offsets are
 * listed once, in a function that decode runs with reading and encode with writing; the member's
 * type then selects the get or put that copies it. A field added to such a list is therefore both
 * read and written. Both directions work on the first size bytes, so the span must be at least
 * that long.
 */
#include "records/record_layouts.h"

#include <cstring>

namespace qv::records {

namespace {

// Text fields and spare bytes: copied as they are.
template <class T, std::size_t N>
void get(const_byte_span b, int at, std::array<T, N>& f) {
  // N comes from the member, so its declared length decides how many bytes move. Wider elements
  // are refused, since a plain copy would bypass get_i16 and get_i32.
  static_assert(sizeof(T) == 1);
  std::memcpy(f.data(), b.data() + at, N);
}
template <class T, std::size_t N>
void put(byte_span b, int at, const std::array<T, N>& f) {
  static_assert(sizeof(T) == 1);
  std::memcpy(b.data() + at, f.data(), N);
}
// One byte as it stands: a stored '8' is read as '8', not as the number 8.
void get(const_byte_span b, int at, char& c) { c = static_cast<char>(b[static_cast<std::size_t>(at)]); }
void put(byte_span b, int at, char c) { b[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(c); }
// The member's type alone picks between this overload and the 32-bit one, so changing a member's
// type also changes how much of the buffer it covers.
void get(const_byte_span b, int at, std::int16_t& v) { v = get_i16(b, static_cast<std::size_t>(at)); }
void put(byte_span b, int at, std::int16_t v) { put_i16(b, static_cast<std::size_t>(at), v); }
void get(const_byte_span b, int at, std::int32_t& v) { v = get_i32(b, static_cast<std::size_t>(at)); }
void put(byte_span b, int at, std::int32_t v) { put_i32(b, static_cast<std::size_t>(at), v); }

// One list of (offset, member) pairs per layout serves both directions.
template <class R, class B, class Op>
void store_fields(R& r, B b, Op op) {
  using namespace store_at;
  // The bare names are offsets from store_at; those after r. are the members. R is deduced as
  // const when encode passes *this.
  op(b, id, r.id), op(b, name, r.name), op(b, voice, r.voice), op(b, mod_phone, r.mod_phone);
  op(b, contact, r.contact), op(b, port, r.port), op(b, connect, r.connect);
  op(b, baud_rate, r.baud_rate), op(b, data_bits, r.data_bits), op(b, parity, r.parity);
  op(b, stop_bits, r.stop_bits), op(b, enable, r.enable), op(b, disalbe, r.disalbe);
  op(b, serial, r.serial), op(b, trov, r.trov);
}

template <class R, class B, class Op>
void file_list_fields(R& r, B b, Op op) {
  op(b, file_list_at::id, r.id), op(b, file_list_at::name, r.name), op(b, file_list_at::trov, r.trov);
  for (int i = 0; i < 150; ++i) {
    auto& row = r.sr[static_cast<std::size_t>(i)];
    // Row i starts i strides after sr, so row 2 is at sr + 2 * end. All 150 rows are converted,
    // unused ones too, and spare goes along so that its bytes survive a decode and encode.
    const int at = file_list_at::sr + i * file_row_at::end;
    op(b, at + file_row_at::first_name, row.first_name), op(b, at + file_row_at::second_name, row.second_name);
    op(b, at + file_row_at::required, row.required), op(b, at + file_row_at::spare, row.spare);
  }
}

template <class R, class B, class Op>
void activity_fields(R& r, B b, Op op) {
  using namespace activity_at;
  op(b, id, r.id), op(b, name, r.name), op(b, beg_time, r.beg_time), op(b, log_name, r.log_name);
  op(b, timeout, r.timeout), op(b, retries, r.retries), op(b, trov, r.trov);
  for (int i = 0; i < 150; ++i) {
    auto& row = r.sr[static_cast<std::size_t>(i)];
    const int at = sr + i * event_row_at::end;
    op(b, at + event_row_at::store_id, row.store_id), op(b, at + event_row_at::send_id, row.send_id);
    op(b, at + event_row_at::recv_id, row.recv_id), op(b, at + event_row_at::spare, row.spare);
  }
}

// Offsets of the result relative to its own 92 bytes.
template <class R, class B, class Op>
void result_fields(R& r, B b, Op op) {
  using namespace last_poll_at;
  // last_poll_at counts from the start of the whole poll record, hence the subtraction: a field at
  // lp + 8 is taken from byte 8 here.
  op(b, start_date - lp, r.start_date), op(b, end_date - lp, r.end_date);
  op(b, files_received - lp, r.files_received), op(b, bytes_received - lp, r.bytes_received);
  op(b, files_sent - lp, r.files_sent), op(b, bytes_sent - lp, r.bytes_sent);
  op(b, start_time - lp, r.start_time), op(b, end_time - lp, r.end_time);
  op(b, activity_id - lp, r.activity_id), op(b, result - lp, r.result), op(b, spare - lp, r.spare);
}

template <class R, class B, class Op>
void setup_fields(R& r, B b, Op op) {
  using namespace setup_at;
  op(b, port, r.port), op(b, connect, r.connect), op(b, baud_rate, r.baud_rate);
  op(b, data_bits, r.data_bits), op(b, parity, r.parity), op(b, stop_bits, r.stop_bits);
  op(b, log_name, r.log_name), op(b, timeout, r.timeout), op(b, retries, r.retries);
}

constexpr auto reading = [](const_byte_span b, int at, auto& m) { get(b, at, m); };
// m is const here because encode works on a const object; reading needs it writable.
constexpr auto writing = [](byte_span b, int at, const auto& m) { put(b, at, m); };

}  // namespace

store_record store_record::decode(const_byte_span b) {
  store_record r;
  store_fields(r, b.first(size), reading);
  return r;
}
// Bytes past size, and any inside it that no listed field covers, keep what they held.
void store_record::encode(byte_span b) const { store_fields(*this, b.first(size), writing); }

file_list_record file_list_record::decode(const_byte_span b) {
  file_list_record r;
  file_list_fields(r, b.first(size), reading);
  return r;
}
void file_list_record::encode(byte_span b) const { file_list_fields(*this, b.first(size), writing); }

activity_record activity_record::decode(const_byte_span b) {
  activity_record r;
  activity_fields(r, b.first(size), reading);
  return r;
}
void activity_record::encode(byte_span b) const { activity_fields(*this, b.first(size), writing); }

last_poll_result last_poll_result::decode(const_byte_span b) {
  last_poll_result r;
  result_fields(r, b.first(size), reading);
  return r;
}
void last_poll_result::encode(byte_span b) const { result_fields(*this, b.first(size), writing); }

last_poll_record last_poll_record::decode(const_byte_span b) {
  last_poll_record r;
  get(b.first(size), last_poll_at::ids, r.ids);
  r.lp = last_poll_result::decode(b.subspan(last_poll_at::lp, last_poll_result::size));
  return r;
}
void last_poll_record::encode(byte_span b) const {
  put(b.first(size), last_poll_at::ids, ids);
  lp.encode(b.subspan(last_poll_at::lp, last_poll_result::size));
}

// Data and stop bits are characters here, '8' being code 56, whereas a store's record holds them
// as numbers. Each field that setup_fields lists is given a value, so the result can be encoded at
// once.
setup_record setup_record::defaults() {
  setup_record r;
  set_text(r.port, "COM1");
  r.connect = 1;
  r.baud_rate = 2400;
  r.data_bits = '8';
  r.parity = 'N';
  r.stop_bits = '1';
  set_text(r.log_name, "LXSITE00.LOG");
  r.timeout = 30;
  r.retries = 3;
  return r;
}
setup_record setup_record::decode(const_byte_span b) {
  setup_record r;
  setup_fields(r, b.first(size), reading);
  return r;
}
void setup_record::encode(byte_span b) const { setup_fields(*this, b.first(size), writing); }

}  // namespace qv::records
