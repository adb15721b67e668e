// The way the picture reaches video memory: the mode's segment and mode-control value, a
// multi-user host's screen buffer, and SL's pause on the BIOS clock.
#include <gtest/gtest.h>

#include "platform/pc/memory_map.h"
#include "tests/screenres/screen_fixture.h"

namespace qv::ksc {
namespace {

using testing::ScreenMachine;

TEST(KscVideoCopy, AWholeScreenCopyTurnsTheDisplayBackOnWithTheModesValue) {
  for (auto [options, value] : {std::pair{"", 0x29}, std::pair{"/MO", 0x2D}}) {
    ScreenMachine s(options);
    ASSERT_TRUE(s.installed);
    s.m().crt().set_mode_control(0);
    EXPECT_EQ(s.req("CS row=01 col=01 text=WHOLE"), 0);
    EXPECT_EQ(s.m().crt().mode_control(), value) << options;
    EXPECT_EQ(s.text_at(0, 0, 5), "WHOLE");
    s.m().crt().set_mode_control(0);
    EXPECT_EQ(s.req("DL row=03 col=01 len=04 text=PART"), 0);
    EXPECT_EQ(s.m().crt().mode_control(), 0) << "a partial copy leaves the display as it is";
    EXPECT_EQ(s.text_at(2, 0, 4), "PART");
  }
}

// A host that keeps the screen of the context in a buffer of its own, as INT 5Eh function
// 26h tells: the picture goes there, and the host is asked once for the real segment.
TEST(KscVideoCopy, UnderAHostThePictureGoesToTheBufferItNames) {
  ScreenMachine s("/XM");
  ASSERT_TRUE(s.installed);
  const std::uint16_t buffer = s.scratch(4000 / 16);
  std::vector<std::uint16_t> asked;
  s.hook(0x5E, [&](pc::Machine& m) {
    pc::Registers& r = m.regs();
    pc::Memory& mem = m.memory();
    const std::uint32_t frame = pc::linear(r.ss, r.sp);
    if (mem.read16(frame + 6) == 0x26) {
      asked.push_back(r.dx);
      r.bx = buffer;
    }
    // The function word goes: the interrupt's frame moves up over it.
    for (int i = 2; i >= 0; --i) mem.write16(frame + 2 + 2u * static_cast<std::uint32_t>(i), mem.read16(frame + 2u * static_cast<std::uint32_t>(i)));
    r.sp = static_cast<std::uint16_t>(r.sp + 2);
  });
  const std::vector<std::uint8_t> video = s.video_bytes();
  EXPECT_EQ(s.req("CS row=01 col=01 text=HOSTED"), 0);
  EXPECT_EQ(s.req("DL row=03 col=01 len=04 text=PART"), 0);
  EXPECT_EQ(asked, std::vector<std::uint16_t>{pc::map::colour_video});
  EXPECT_EQ(s.video_bytes(), video) << "the real screen is the host's to show";
  EXPECT_EQ(s.mem().read8(pc::linear(buffer, 0)), 'H');
  EXPECT_EQ(s.mem().read8(pc::linear(buffer, 2 * 160)), 'P');
}

TEST(KscScrollPause, WaitsOnTheBiosClockByTheSpeedOptions) {
  struct Case {
    const char* options;
    std::uint32_t ticks;
  } cases[] = {{"", 2}, {"/SP=9", 0}, {"/SP=1 /DM=3", 24}, {"/SP=1 /DM=100", 36}, {"/DM=x", 2}, {"/DM=0", 0},
               {"/SP=0 /DM=2", 16}};
  for (const auto& c : cases) {
    ScreenMachine s(c.options);
    ASSERT_TRUE(s.installed) << c.options;
    const std::uint32_t before = s.m().ticks();
    EXPECT_EQ(s.req("SL row=01 col=02 len=01 text=LINE"), 0) << c.options;
    EXPECT_EQ(s.m().ticks() - before, c.ticks) << c.options;
    EXPECT_EQ(s.req("SL row=09 col=02 len=01 text=LINE"), 99);
    EXPECT_EQ(s.m().ticks() - before, 2 * c.ticks) << "the pause comes first, even for a refused SL";
  }
}

}  // namespace
}  // namespace qv::ksc
