// The hooks' smaller duties: the clock, the installation check, the hot keys, what the old
// read functions see, and the shift keys while keys are played.
#include <gtest/gtest.h>

#include "tests/tw/tw_fixture.h"
#include "tw/resident.h"

namespace qv::tw {
namespace {

using testing::TwTest;
namespace bda = pc::bda;

class HooksTest : public TwTest {};

TEST_F(HooksTest, TheClockShowsOnlyWithThePopUpCodeResident) {
  tw("-c");
  set_ticks(minute_start(9 * 60 + 31));
  m().tick(1);
  EXPECT_EQ(screen_row(0).find("09:31"), std::string::npos);
  copy().set(at::load_interactive, std::uint8_t{1});  // as -i leaves it
  m().tick(1);
  EXPECT_EQ(screen_row(0).substr(75), "09:31");
  EXPECT_EQ(mem().read8(linear(0xB800, 75 * 2 + 1)), 0x71);
  copy().set(at::clock_flag, std::uint8_t{0});
  m().tick(1100);
  EXPECT_EQ(screen_row(0).substr(75), "09:31");  // left as it was drawn
}

TEST_F(HooksTest, TheInstallationCheckGivesTheSegmentAndChangesNothingElse) {
  tw("-q");
  Registers in;
  in.ax = 0x7700;
  in.cx = 0x1234;
  in.dx = 0x5678;
  in.si = 0x9ABC;
  Registers out = m().call(0x16, in);
  EXPECT_EQ(out.bx, copy().segment());
  EXPECT_EQ(out.ax, 0x7700);
  EXPECT_EQ(out.cx, 0x1234);
  EXPECT_EQ(out.dx, 0x5678);
  EXPECT_EQ(out.si, 0x9ABC);
}

TEST_F(HooksTest, TheRecordHotKeyOfTheChosenSetEndsARecording) {
  tw("-h 3 -r rec");
  m().tick(1);
  m().keyboard().send(std::vector<std::uint8_t>{0x1D, 0x2A, 0x43, 0xC3, 0xAA, 0x9D});  // F9: not this set's
  EXPECT_EQ(copy().get(at::mode), Mode::RECORD);
  m().keyboard().send(std::vector<std::uint8_t>{0x1D, 0x2A, 0x10, 0x90, 0xAA, 0x9D});  // Q
  EXPECT_EQ(copy().get(at::mode), Mode::END_RECORD);
  EXPECT_EQ(m().bios_keyboard().ring_count(), 1);  // the F9 went on to the BIOS, the Q did not
}

TEST_F(HooksTest, TheOldReadFunctionsSeeGreyKeysWithoutTheirE0h) {
  tw("-q");
  m().keyboard().send(std::vector<std::uint8_t>{0xE0, 0x48, 0xE0, 0xC8});  // grey Up
  m().keyboard().send(std::vector<std::uint8_t>{0xE0, 0x48, 0xE0, 0xC8});
  EXPECT_EQ(read_keys(1, 0x10), (std::vector<std::uint16_t>{0x48E0}));
  EXPECT_EQ(read_keys(1, 0x00), (std::vector<std::uint16_t>{0x4800}));
}

TEST_F(HooksTest, WhileKeysArePlayedShiftPressesAreDroppedAndReleasesPass) {
  put_file("A.KEY", words({0x1E61}));
  tw("-p a");
  m().tick(2);
  m().keyboard().send(std::vector<std::uint8_t>{0x2A, 0x1D});
  EXPECT_EQ(mem().read8(bda::at(bda::shift_flags)) & 0x06, 0);
  mem().write8(bda::at(bda::shift_flags), 0x06);  // held before the playback began
  m().keyboard().send(std::vector<std::uint8_t>{0xAA, 0x9D});
  EXPECT_EQ(mem().read8(bda::at(bda::shift_flags)) & 0x06, 0);
}

}  // namespace
}  // namespace qv::tw
