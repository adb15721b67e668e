/*
 * Checks byte order, sign handling and text padding of the buffer helpers.
 */
#include "common/bytes.h"

#include <array>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Bytes, LittleEndianRoundTrip) {
  std::array<std::uint8_t, 8> buf{};
  put_u16(buf, 0, 0x1234);
  // Stored as FE FF FF FF in bytes 2 to 5, so the 16-bit read of the low half also gives -2.
  put_i32(buf, 2, -2);
  EXPECT_EQ(buf[0], 0x34);
  EXPECT_EQ(buf[1], 0x12);
  EXPECT_EQ(buf[2], 0xFE);
  EXPECT_EQ(buf[5], 0xFF);
  EXPECT_EQ(get_u16(buf, 0), 0x1234);
  EXPECT_EQ(get_i32(buf, 2), -2);
  EXPECT_EQ(get_i16(buf, 2), -2);
}

TEST(Bytes, TextFieldsStopAtNulAndPad) {
  std::array<std::uint8_t, 6> buf;
  // The marker shows whether a write runs past the field, which ends at byte 4.
  buf.fill(0xAA);
  put_text(buf, 1, 4, "abcdef");
  EXPECT_EQ(get_text(buf, 1, 4), "abcd");
  put_text(buf, 1, 4, "x");
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(buf[5], 0xAA);
  EXPECT_EQ(get_text(buf, 1, 4), "x");
}

}  // namespace
}  // namespace qv
