// Time, date and text helpers.
#include <gtest/gtest.h>

#include <array>

#include "tests/kit/kit_fixture.h"

namespace qv::kit::testing {
namespace {

TEST(TextTime, TimePictures) {
  EXPECT_EQ(time_format("HHMMSS", 9, 5, 7), "090507");
  EXPECT_EQ(time_format("HH:MM:SS", 23, 59, 0), "23:59:00");
  EXPECT_EQ(time_format_elapsed("HH:MM:SS", 3725), "01:02:05");
  int h = -1, m = -1, s = -1;
  EXPECT_EQ(time_parse("143005", "HHMMSS", h, m, s), 1);
  // Folding the three parts into one number checks them together: 14 * 10000 + 30 * 100 + 5 =
  // 143005.
  EXPECT_EQ(h * 10000 + m * 100 + s, 143005);
  // Hour 24 is out of range, and below a separator that differs from the picture's is refused too.
  EXPECT_EQ(time_parse("24:00", "HH:MM", h, m, s), 0);
  EXPECT_EQ(time_parse("12-00", "HH:MM", h, m, s), 0);
}

TEST(TextTime, DatePictures) {
  EXPECT_EQ(date_format("MM/DD/YY", 1992, 1, 5), "01/05/92");
  int y, m, d;
  // The day fills both D places with a blank in front, so "Jan 51992" splits into "Jan", " 5" and
  // "1992".
  EXPECT_EQ(date_parse("Jan 51992", "SSSDDYYYY", y, m, d), 1);
  EXPECT_EQ(y * 10000 + m * 100 + d, 19920105);
  EXPECT_EQ(date_parse("Feb301992", "SSSDDYYYY", y, m, d), 0);
  // February 29 passes because the two-digit year 92 is read as 1992, a leap year.
  EXPECT_EQ(date_parse("022992", "MMDDYY", y, m, d), 1);
  EXPECT_EQ(y, 1992);
}

TEST(TextTime, TextHelpersStayInTheirBuffers) {
  // Six characters with no room for a terminator, so each check builds its string with an explicit
  // length.
  std::array<char, 6> buf{};
  text_pad(buf, "abcdefgh");
  EXPECT_EQ(std::string(buf.data(), 6), "abcdef");
  text_pad(buf, "ab");
  EXPECT_EQ(std::string(buf.data(), 6), "ab    ");
  // From offset 4 only two of the three characters fit; the "z" is dropped.
  text_put_at(buf, 4, "xyz");
  EXPECT_EQ(std::string(buf.data(), 6), "ab  xy");
  text_upper(buf);
  EXPECT_EQ(std::string(buf.data(), 6), "AB  XY");
  text_fill(buf, '-');
  EXPECT_EQ(std::string(buf.data(), 6), "------");
}

class ClockTest : public KitTest {};

TEST_F(ClockTest, TimeOfDayAndDelaysFollowTheTickClock) {
  clock.set(seconds_to_ticks(3600 + 120 + 3));
  EXPECT_EQ(time_now_text("HH:MM:SS"), "01:02:03");
  std::uint32_t t0 = tick_count();
  tick_delay(18);
  EXPECT_GE(ticks_between(t0, tick_count()), 18u);
}

TEST_F(ClockTest, KeyReadyLooksWithoutTakingTheKey) {
  keys.set_escape_when_empty(false);
  EXPECT_EQ(key_ready(), 0);
  keys.push('y');
  keys.push(kc_f1);
  EXPECT_EQ(key_ready(), 1);
  // The same answer twice shows that looking leaves 'y' queued for key_wait.
  EXPECT_EQ(key_ready(), 1);
  EXPECT_EQ(key_wait(), 'y');
  EXPECT_EQ(key_wait(), kc_f1);
  EXPECT_EQ(key_ready(), 0);
}

}  // namespace
}  // namespace qv::kit::testing
