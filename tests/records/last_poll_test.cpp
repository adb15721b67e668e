// Last-poll keys, dates, numbers and elapsed times.
#include "records/last_poll.h"

#include <gtest/gtest.h>

#include <array>

namespace qv::records {
namespace {

TEST(LastPoll, Keys) {
  // Each half is 5 characters, filled with blanks or cut. Store 7 is first padded to 007, so NIGHT
  // and 7 give "NIGHT007  ", and LONGER with 123456 gives "LONGE12345".
  const struct {
    const char *activity, *store, *key;
  } cases[] = {{"NIGHT", "7", "NIGHT007  "},  {"", "12345", "     12345"}, {"NIGHT", "", "NIGHT     "},
               {"AB", "12", "AB   012   "}, {"LONGER", "123456", "LONGE12345"}};
  for (const auto& c : cases) EXPECT_EQ(make_lp_key(c.activity, c.store), std::string(c.key).substr(0, 10)) << c.key;
}

TEST(LastPoll, DatesAndNumbers) {
  // Kept as a number, a date loses its leading zero and date_text puts it back; 0 means no date
  // and gives six blanks.
  EXPECT_EQ(date_text(10592), "010592");
  EXPECT_EQ(date_text(123124), "123124");
  EXPECT_EQ(date_text(0), "      ");
  const std::pair<const char*, std::int32_t> numbers[] = {
      {"010592", 10592}, {"  42x", 42}, {"-7", -7}, {"", 0}, {"abc", 0}, {"99999999999", INT32_MAX}};
  for (auto [text, want] : numbers) {
    std::array<std::uint8_t, 4> b{};
    atol_into(text, b);
    EXPECT_EQ(get_i32(b, 0), want) << text;
  }
}

TEST(LastPoll, ElapsedTimes) {
  const struct {
    // An end before the start is taken as the next day: 10 - 86390 + 86400 = 20 seconds for the
    // first case.
    const char *start, *end, *elapsed;
  } cases[] = {{"235950", "000010", "000020"}, {"120000", "120000", "000000"}, {"101530", "113015", "011445"},
               {"230000", "010000", "020000"}, {"", "", "000000"}};
  for (const auto& c : cases) EXPECT_EQ(elapsed_time(c.start, c.end), c.elapsed) << c.start << " " << c.end;
}

}  // namespace
}  // namespace qv::records
