#include "link/confirm.h"

#include <vector>

#include "tests/link/link_fixture.h"

namespace qv::testing {
namespace {

class ConfirmTest : public LinkTest {};

TEST_F(ConfirmTest, AnswersAndTimeOut) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, int>> keys;  // tick from the prompt's start, kit code
    std::int16_t answer;
    bool timed_out;  // closed by the clock rather than a key
  };
  const Case cases[] = {
      {"y", {{3, 'y'}}, 1, false},
      {"Y", {{3, 'Y'}}, 1, false},
      {"n", {{3, 'n'}}, 0, false},
      {"N", {{3, 'N'}}, 0, false},
      {"other keys are dropped", {{2, key_escape}, {4, key_enter}, {6, key_f1}, {8, 'q'}}, 0, true},
      // Extended keys whose scan codes are the letters' codes: only bit 5 is folded, so they
      // stay extended and answer nothing.
      {"extended keys", {{2, 256 + 'Y'}, {4, 256 + 'N'}}, 0, true},
      {"no answer", {}, 0, true},
  };
  for (const auto& c : cases) {
    std::uint64_t start = now();
    for (auto [t, k] : c.keys) {
      if (k >= 256)
        keys_.word_at(start + t, static_cast<std::uint16_t>((k - 256) << 8));
      else
        keys_.at(start + t, k);
    }
    std::int16_t a = confirm_abort();
    std::uint64_t took = now() - start;
    EXPECT_EQ(a, c.answer) << c.name;
    EXPECT_EQ(keys_.pending(), 0u) << c.name;
    if (c.timed_out) {
      // Closed when the whole-second clock had moved on 2: one to two seconds.
      EXPECT_GE(took, seconds_to_ticks(1)) << c.name;
      EXPECT_LE(took, seconds_to_ticks(2) + 1) << c.name;
    } else {
      EXPECT_EQ(took, c.keys.back().first) << c.name;
    }
  }
}

TEST_F(ConfirmTest, KeysDoNotExtendThePrompt) {
  // A key every few ticks, none of them an answer: the prompt still closes on time, and the
  // 'y' that comes after it is left for whoever reads next.
  std::uint64_t start = now();
  for (std::uint64_t t = 1; t < 60; t += 4) keys_.at(start + t, 'x');
  keys_.at(start + 60, 'y');
  EXPECT_EQ(confirm_abort(), 0);
  EXPECT_LE(now() - start, seconds_to_ticks(2) + 1);
  EXPECT_GT(keys_.pending(), 0u);
}

TEST_F(ConfirmTest, PromptIsABoxThatGoesAwayAfterwards) {
  std::uint64_t start = now();
  bool shown = false;
  clock_.at(start + 2, [&] {
    shown = screen_.text_at(12, 29, 17) == "     Abort (y/n)?" && screen_.at(11, 28).ch == 219 &&
            screen_.at(11, 29).ch == 223 && screen_.at(13, 29).ch == 220 &&
            screen_.at(12, 29).attr == 0x18;
  });
  keys_.at(start + 4, 'n');
  EXPECT_EQ(confirm_abort(), 0);
  EXPECT_TRUE(shown);
  kit::screen_refresh();
  EXPECT_FALSE(on_screen("Abort"));
}

}  // namespace
}  // namespace qv::testing
