// Keyfiles recorded from the keys an application reads, and played back into the BIOS ring:
// the bytes on disk, lapses counted in ticks, Esc, the command words and the status filter.
#include <gtest/gtest.h>

#include "platform/pc/machine_errors.h"
#include "tests/tw/tw_fixture.h"

namespace qv::tw {
namespace {

using testing::TwTest;

constexpr std::uint16_t key_a = 0x1E61, key_b = 0x3062, key_c = 0x2E63;

class KeyfileTest : public TwTest {
 protected:
  // Plays `bytes` from PLAY.KEY with the switch given, up to the first activation that has
  // put keys into the ring.
  void play(const std::vector<std::uint8_t>& bytes, const std::string& sw = "-p") {
    put_file("PLAY.KEY", bytes);
    ASSERT_EQ(tw(sw + " play").exit_code, 0);
    m().tick(2);  // the first activation opens the file, the second plays
  }
  Mode mode() { return copy().get(at::mode); }
};

TEST_F(KeyfileTest, RecordingWritesKeyWordsAndTimedLapses) {
  struct Case {
    const char* sw;
    const char* file;
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {"-r plain", "PLAIN.KEY", words({0x2044, 0x1749, 0x1352, 0x1C0D})},
      {"-rt timed", "TIMED.KEY", join({lapse(0xFFFD, 2), words({0x2044}), lapse(0xFFFD, 5), words({0x1749}), lapse(0xFFFD, 3),
                          words({0x1352}), lapse(0xFFFD, 0), words({0x1C0D})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sw);
    ASSERT_EQ(tw(c.sw).exit_code, 0);
    m().tick(2);
    input_.text("D").ticks(5).text("I").ticks(3).text("R").text("\r");
    EXPECT_EQ(read_keys(4), (std::vector<std::uint16_t>{0x2044, 0x1749, 0x1352, 0x1C0D}));
    tw("-re");
    m().speaker().clear_events();
    m().tick(1);
    EXPECT_EQ(mode(), Mode::NONE);
    EXPECT_EQ(tones(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>(3, {599, 2})));  // three pips
    EXPECT_EQ(file_bytes(c.file), c.want);
  }
}

TEST_F(KeyfileTest, LapsesAreWaitedInTicksOnlyWhenTimed) {
  const auto bytes = join({lapse(0xFFFE, 10), words({key_a}), lapse(0xFFFD, 6), words({key_b})});
  struct Case {
    const char* sw;
    std::uint32_t a_to_b;  // FFFEh is always waited, FFFDh only with time lapses
  };
  for (const auto& c : {Case{"-pt", 6}, Case{"-p", 0}}) {
    SCOPED_TRACE(c.sw);
    put_file("LAPSE.KEY", bytes);
    tw(std::string(c.sw) + " lapse");
    const std::uint32_t start = m().ticks();
    EXPECT_EQ(read_keys(2), (std::vector<std::uint16_t>{key_a, key_b}));
    EXPECT_GE(key_ticks_[0] - start, 10u);
    EXPECT_EQ(key_ticks_[1] - key_ticks_[0], c.a_to_b);
    m().tick(1);
    EXPECT_EQ(mode(), Mode::NONE);
  }
}

TEST_F(KeyfileTest, EmptyFileEndsAtTheNextActivationAndAShortReadIsTheEnd) {
  play({});
  EXPECT_EQ(mode(), Mode::NONE);
  // An odd byte at the end is no key.
  play(join({words({key_a}), {0x62}}));
  EXPECT_EQ(mode(), Mode::NONE);
  EXPECT_EQ(m().bios_keyboard().ring_count(), 1);
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{key_a}));
}

TEST_F(KeyfileTest, EscStopsPlaybackAndTheKeysAlreadyPlacedStillCome) {
  std::vector<std::uint32_t> many;
  for (std::uint16_t i = 0; i < 20; ++i) many.push_back(0x1E61 + i);
  play(words(many));
  ASSERT_EQ(m().bios_keyboard().ring_count(), 15);  // as many as the ring takes
  m().type_char('y');  // discarded while keys are played
  m().type_key(0x011B);
  EXPECT_EQ(mode(), Mode::CLOSE_PLAYBACK);
  m().tick(1);
  EXPECT_EQ(mode(), Mode::NONE);
  EXPECT_EQ(m().dos().files().open_count(), 0);
  input_.text("z");
  auto got = read_keys(16);
  EXPECT_EQ(std::vector<std::uint16_t>(got.begin(), got.begin() + 15),
            std::vector<std::uint16_t>(many.begin(), many.begin() + 15));
  EXPECT_EQ(got[15], 0x2C7A);  // typed keys reach the application again
}

TEST_F(KeyfileTest, BeepPauseAndCtrlBreakActWhenRead) {
  play(words({0xFFFC, key_a}));
  m().speaker().clear_events();
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{key_a}));
  ASSERT_FALSE(tones().empty());
  EXPECT_EQ(tones()[0], (std::pair<std::uint32_t, std::uint32_t>{599, 3}));  // about 600 Hz, 3 ticks

  play(words({0xFFFB, key_a}));
  const std::uint32_t start = m().ticks();
  input_.ticks(20).then([](Machine& mm) { mm.keyboard().send(std::vector<std::uint8_t>{0x2C, 0xAC}); });
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{key_a}));  // the key that ended the pause is gone
  EXPECT_GE(key_ticks_[0] - start, 20u);

  int breaks = 0;
  hook(0x1B, [&](Machine&) { ++breaks; });
  play(words({0x0000, key_a}));
  EXPECT_EQ(read_keys(2), (std::vector<std::uint16_t>{0x0000, key_a}));
  EXPECT_EQ(breaks, 1);
}

TEST_F(KeyfileTest, WaitModeHidesPlayedKeysFromStatusPolls) {
  play(words({0xFFF9, key_a, key_b, 0xFFF8, key_c}));
  EXPECT_EQ(key_status(), 0xFFF9);
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{key_a}));
  EXPECT_EQ(copy().get(at::wait_flag), 1);
  EXPECT_EQ(key_status(), std::nullopt);
  EXPECT_EQ(key_status(0x11), std::nullopt);
  EXPECT_EQ(read_keys(2), (std::vector<std::uint16_t>{key_b, key_c}));
  EXPECT_EQ(copy().get(at::wait_flag), 0);
}

TEST_F(KeyfileTest, WithLapsesOnlyOneStatusPollInTwentySixSeesAPlayedKey) {
  play(words({key_a}), "-pt");
  int polls = 0;
  while (!key_status()) ASSERT_LT(++polls, 100);
  EXPECT_EQ(polls, 25);
  EXPECT_EQ(key_status(), std::nullopt);
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{key_a}));
}

TEST_F(KeyfileTest, TheRestartCommandReachesTheResetEntry) {
  play(words({0xFFFA}));
  EXPECT_THROW(read_keys(1), pc::MachineReset);
}

TEST_F(KeyfileTest, ACtrlBreakThatEmptiesTheRingLeavesTheKeyboardAlive) {
  // The application's break handler empties the ring, played keys and all.
  hook(0x1B, [](Machine& mm) { mm.bios_keyboard().ring_clear(); });
  play(words({0x0000, key_a, key_b}));
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{0x0000}));
  m().type_char('z');
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{0x2C7A}));
}

}  // namespace
}  // namespace qv::tw
