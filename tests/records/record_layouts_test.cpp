// The record layouts: sizes, field offsets and byte-exact round trips.
#include "records/record_layouts.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qv::records {
namespace {

// Decodes random bytes and encodes them again. Bytes a record has no field for, or changes on the
// way, show up as a difference; the fixed seed makes a failure repeatable.
template <class R>
void round_trips(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  // The output starts as 0xEE, so a byte that encode never writes does not pass as a zero.
  std::vector<std::uint8_t> b(size), out(size, 0xEE);
  for (auto& c : b) c = static_cast<std::uint8_t>(rng());
  R::decode(b).encode(out);
  EXPECT_EQ(out, b);
}

TEST(RecordLayouts, EveryByteRoundTrips) {
  round_trips<store_record>(249, 1);
  round_trips<file_list_record>(9232, 2);
  round_trips<activity_record>(4023, 3);
  round_trips<last_poll_record>(103, 4);
  round_trips<last_poll_result>(92, 5);
}

TEST(RecordLayouts, StoreFieldsLieAtTheirOffsets) {
  store_record s;
  set_text(s.id, "00123");
  set_text(s.serial, "SN-42");
  s.connect = 'N';
  s.baud_rate = 9600;
  s.data_bits = 8;
  s.parity = 'E';
  s.stop_bits = 2;
  std::vector<std::uint8_t> b(249);
  s.encode(b);
  EXPECT_EQ(get_text(b, 0, 6), "00123");
  EXPECT_EQ(b[116], 'N');
  EXPECT_EQ(get_i32(b, 117), 9600);
  EXPECT_EQ(get_i16(b, 121), 8);
  EXPECT_EQ(b[123], 'E');
  EXPECT_EQ(get_i16(b, 124), 2);
  EXPECT_EQ(get_text(b, 188, 11), "SN-42");
  EXPECT_EQ(text_of(store_record::decode(b).serial), "SN-42");
}

TEST(RecordLayouts, RowsAndResultsLieAtTheirOffsets) {
  file_list_record f;
  set_text(f.sr[1].first_name, "A.TXT");
  f.sr[1].required = 'Y';
  std::vector<std::uint8_t> b(9232);
  f.encode(b);
  // Row 1 starts at 82 + 61 = 143, behind the header and row 0; its flag is 52 bytes further on,
  // at 195.
  EXPECT_EQ(get_text(b, 82 + 61, 26), "A.TXT");
  EXPECT_EQ(b[82 + 61 + 52], 'Y');
  activity_record a;
  set_text(a.sr[149].recv_id, "L9");
  a.timeout = 30;
  std::vector<std::uint8_t> c(4023);
  a.encode(c);
  // The last row: 123 + 149 * 26 = 3997, and 26 more bytes end exactly at the record's 4023.
  EXPECT_EQ(get_text(c, 123 + 149 * 26 + 12, 6), "L9");
  EXPECT_EQ(get_i16(c, 69), 30);
  last_poll_record l;
  set_text(l.ids, "ACT01S0001");
  l.lp.bytes_sent = 123456;
  l.lp.result = -7;
  std::vector<std::uint8_t> d(103);
  l.encode(d);
  // The ids take 11 bytes, so the result's own offset 16 becomes 27 here.
  EXPECT_EQ(get_i32(d, 27), 123456);
  EXPECT_EQ(get_i16(d, 51), -7);
  EXPECT_EQ(get_text(d, 0, 11), "ACT01S0001");
}

TEST(RecordLayouts, TextFieldsAreCutAndPadded) {
  text_field<6> f;
  set_text(f, "ABCDEFGH");
  // A full field has no room for an end mark, so text_of has to stop at the field's width.
  EXPECT_EQ(text_of(f), "ABCDEF");
  set_text(f, "AB");
  // The rest of the longer text must be cleared, or "AB" would read as "ABCDEF".
  EXPECT_EQ(f[2], '\0');
  EXPECT_EQ(text_of(f), "AB");
}

}  // namespace
}  // namespace qv::records
