/*
 * Checks the CRC-16 and CRC-32 routines against known values, against their own residues and, for
 * CRC-32, against the byte-at-a-time step. Both take the running value and return the new one, so
 * a later call can continue where an earlier one stopped.
 */
#include "link/crc.h"

#include "common/bytes.h"

#include <string_view>

#include <gtest/gtest.h>

namespace qv {
namespace {

const_byte_span Bytes(std::string_view s) {
  return const_byte_span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(Crc, CheckValuesAndTableEntries) {
  EXPECT_EQ(crc16_table[1], 0x1021);
  EXPECT_EQ(crc32_table[1], 0x77073096u);
  EXPECT_EQ(Crc16Block(Bytes("123456789"), 0), 0x31C3);
  // The caller supplies the all-ones start and the final inversion; the block routine does
  // neither.
  EXPECT_EQ(~Crc32Block(Bytes("123456789"), 0xFFFFFFFFu), 0xCBF43926u);
}

TEST(Crc, RunningOverItsOwnCrcGivesTheResidue) {
  std::string_view text = "header";
  std::uint16_t c16 = Crc16Block(Bytes(text), 0);
  // High byte first here, low byte first for CRC-32 below: in the other order the residue would
  // not come out.
  std::uint8_t tail16[2] = {static_cast<std::uint8_t>(c16 >> 8), static_cast<std::uint8_t>(c16)};
  EXPECT_EQ(Crc16Block(tail16, c16), 0);

  std::uint32_t c32 = ~Crc32Block(Bytes(text), 0xFFFFFFFFu);
  std::uint8_t tail32[4];
  for (int i = 0; i < 4; ++i) tail32[i] = static_cast<std::uint8_t>(c32 >> (8 * i));
  EXPECT_EQ(Crc32Block(tail32, Crc32Block(Bytes(text), 0xFFFFFFFFu)), crc32_residue);
}

// The block routine runs eight bytes a step; it must end where the byte routine does for
// every length and start in memory.
TEST(Crc, Crc32BlockAgreesWithTheByteStepAtEveryLengthAndOffset) {
  std::uint8_t data[80];
  for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<std::uint8_t>(i * 151 + 7);
  for (std::size_t from = 0; from < 8; ++from) {
    for (std::size_t len = 0; from + len <= sizeof data; ++len) {
      std::uint32_t bytewise = 0xFFFFFFFFu;
      for (std::size_t i = 0; i < len; ++i) bytewise = Crc32Byte(bytewise, data[from + i]);
      ASSERT_EQ(Crc32Block(const_byte_span(data + from, len), 0xFFFFFFFFu), bytewise) << from << "+" << len;
    }
  }
  // Empty input must hand the running value back unchanged, checked at compile time.
  static_assert(Crc32Block(std::span<const std::uint8_t>(), 0x12345678u) == 0x12345678u);
}

}  // namespace
}  // namespace qv
