// Alarms: a keyfile started at a minute of the day, once a day, one at a time, and after a
// job that was running when its minute came.
#include <gtest/gtest.h>

#include "common/tick_clock.h"
#include "tests/tw/tw_fixture.h"
#include "tw/resident.h"

namespace qv::tw {
namespace {

using testing::TwTest;

constexpr std::uint16_t key_a = 0x1E61, key_b = 0x3062;

class AlarmTest : public TwTest {
 protected:
  AlarmTest() {
    put_file("A.KEY", words({key_a}));
    put_file("B.KEY", words({key_b}));
  }
  std::uint8_t slot_state(int n) { return copy().get(TwData::alarm_active(n)); }
};

TEST_F(AlarmTest, AnAlarmAtMidnightStartsOnceADay) {
  set_ticks(TickClock::ticks_per_day - 20);
  ASSERT_EQ(tw("-aat 00:00 a").exit_code, 0);
  EXPECT_EQ(slot_state(0), alarm::armed);
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{key_a}));
  EXPECT_LT(key_ticks_[0], 10u);  // just past midnight
  EXPECT_EQ(slot_state(0), alarm::started);
  EXPECT_EQ(copy().get(at::time_keys), 1);  // the slot's flag, kept after the job
  m().tick(minute_start(1) - m().ticks());
  EXPECT_EQ(slot_state(0), alarm::armed);
  set_ticks(TickClock::ticks_per_day - 20);  // the next day
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{key_a}));
}

TEST_F(AlarmTest, TwoAlarmsInOneMinuteStartOneAfterTheOther) {
  set_ticks(minute_start(720) - 5);
  tw("-aa 12:00 b");
  tw("-aa 12:00 a");
  m().tick(5);
  EXPECT_EQ(slot_state(0), alarm::started);
  EXPECT_EQ(slot_state(1), alarm::due);
  EXPECT_EQ(read_keys(2), (std::vector<std::uint16_t>{key_b, key_a}));
  EXPECT_EQ(slot_state(1), alarm::started);
  EXPECT_EQ(minute_of(m().ticks()), 720);
}

TEST_F(AlarmTest, AnAlarmDueDuringARecordingStartsWhenItEnds) {
  set_ticks(minute_start(720) - 5);
  tw("-aa 12:00 a");
  tw("-r rec");
  m().tick(20);
  EXPECT_EQ(slot_state(0), alarm::due);
  set_ticks(minute_start(780));  // an hour later
  m().tick(3);
  EXPECT_EQ(slot_state(0), alarm::due);
  tw("-re");
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{key_a}));
  EXPECT_EQ(slot_state(0), alarm::armed);  // started late: armed again for tomorrow
}

TEST_F(AlarmTest, AnAlarmWhoseFileIsGoneIsRemoved) {
  set_ticks(minute_start(720) - 5);
  tw("-aa 12:00 a");
  std::filesystem::remove(dir_.path() / "A.KEY");
  m().tick(8);
  EXPECT_EQ(slot_state(0), alarm::free);
  EXPECT_EQ(copy().get(at::mode), Mode::NONE);
}

}  // namespace
}  // namespace qv::tw
