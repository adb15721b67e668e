// Expanded memory through INT 67h: handles, pages, the page frame, map and unmap, and a
// saved page map.
#include <gtest/gtest.h>

#include "platform/pc/ems.h"
#include "platform/pc/memory_map.h"
#include "tests/pc/pc_fixture.h"

namespace qv::pc {
namespace {

using testing::PcTest;

class EmsTest : public PcTest {
 protected:
  Registers ems(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0) {
    return m().call(0x67, regs(ax, bx, 0, dx));
  }
  std::uint32_t frame(int physical, std::uint16_t offset = 0) {
    return linear(map::ems_frame, static_cast<std::uint16_t>(physical * Ems::page_size + offset));
  }
};

TEST_F(EmsTest, DriverIsFoundAndReportsItsFrameAndPages) {
  FarPtr v = m().vector(0x67);
  EXPECT_EQ(mem().read_string(linear(v.segment, 0x0A), 8), "EMMXXXX0");
  EXPECT_EQ(ems(0x4000).ah(), 0);
  EXPECT_EQ(ems(0x4100).bx, map::ems_frame);
  Registers counts = ems(0x4200);
  EXPECT_EQ(counts.dx, 64);
  EXPECT_EQ(counts.bx, 64);
  EXPECT_EQ(ems(0x4600).al(), 0x40);
}

TEST_F(EmsTest, MapRoundTripKeepsEachHandlesPages) {
  Registers a = ems(0x4300, 3);
  Registers b = ems(0x4300, 1);
  ASSERT_EQ(a.ah(), 0);
  ASSERT_EQ(b.ah(), 0);
  EXPECT_NE(a.dx, b.dx);
  EXPECT_EQ(ems(0x4200).bx, 60);
  // Page 2 of a in physical page 0, b's page in physical page 1.
  ASSERT_EQ(ems(0x4400, 2, a.dx).ah(), 0);
  ASSERT_EQ(ems(0x4401, 0, b.dx).ah(), 0);
  mem().write_asciiz(frame(0), "page a2");
  mem().write_asciiz(frame(1), "page b0");
  // Unmap, then map other pages over the frame.
  ems(0x4400, 0xFFFF, a.dx);
  EXPECT_EQ(mem().read8(frame(0)), 0xFF);
  ems(0x4401, 0, a.dx);
  EXPECT_EQ(mem().read8(frame(1)), 0);  // a fresh page
  // Back again: the bytes return.
  ems(0x4400, 2, a.dx);
  ems(0x4403, 0, b.dx);
  EXPECT_EQ(mem().read_string(frame(0), 16), "page a2");
  EXPECT_EQ(mem().read_string(frame(3), 16), "page b0");
  EXPECT_EQ(m().ems().page(a.dx, 2)[0], 'p');
}

TEST_F(EmsTest, SavedMapIsRestoredAsTheResidentAndUnloaderUseIt) {
  Registers own = ems(0x4300, 3);
  Registers other = ems(0x4300, 1);
  ems(0x4400, 0, other.dx);  // the interrupted program's mapping
  mem().write_asciiz(frame(0), "theirs");
  ASSERT_EQ(ems(0x4700, 0, own.dx).ah(), 0);
  EXPECT_EQ(ems(0x4700, 0, own.dx).ah(), 0x8D);  // saved once only
  for (std::uint16_t p = 0; p < 3; ++p) ems(static_cast<std::uint16_t>(0x4400 | p), p, own.dx);
  mem().write_asciiz(frame(2), "mine");
  EXPECT_EQ(ems(0x4500, 0, own.dx).ah(), 0x86);  // cannot free with a saved map
  for (std::uint16_t p = 0; p < 3; ++p) ems(static_cast<std::uint16_t>(0x4400 | p), 0xFFFF, own.dx);
  ASSERT_EQ(ems(0x4800, 0, own.dx).ah(), 0);
  EXPECT_EQ(ems(0x4800, 0, own.dx).ah(), 0x8E);
  EXPECT_EQ(mem().read_string(frame(0), 16), "theirs");
  EXPECT_EQ(ems(0x4500, 0, own.dx).ah(), 0);
  EXPECT_TRUE(m().ems().page(own.dx, 2).empty());
  EXPECT_EQ(ems(0x4C00, 0, own.dx).ah(), 0x83);  // gone
  EXPECT_EQ(ems(0x4200).bx, 63);
}

TEST_F(EmsTest, RefusalsCarryTheirStatus) {
  Registers h = ems(0x4300, 2);
  struct Case {
    Registers in;
    std::uint8_t status;
  };
  std::vector<Case> cases = {
      {regs(0x4300, 0), 0x89},
      {regs(0x4300, 65), 0x87},
      {regs(0x4300, 63), 0x88},
      {regs(0x4400, 2, 0, h.dx), 0x8A},
      {regs(0x4404, 0, 0, h.dx), 0x8B},
      {regs(0x4400, 0, 0, 77), 0x83},
      {regs(0x4500, 0, 0, 77), 0x83},
      {regs(0x5500), 0x84},
  };
  for (const auto& c : cases) EXPECT_EQ(m().call(0x67, c.in).ah(), c.status) << std::hex << c.in.ax;
  EXPECT_EQ(ems(0x4B00).bx, 2);  // the system handle and ours
  EXPECT_EQ(ems(0x4C00, 0, h.dx).bx, 2);
}

}  // namespace
}  // namespace qv::pc
