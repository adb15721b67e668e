// Macros: recorded from the keys an application reads, bound to the key pressed when asked,
// played from that key; the block's chain kept whole through replacing, removing and filling
// it; tables saved and loaded, and damaged ones refused.
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "tests/tw/tw_fixture.h"

namespace qv::tw {
namespace {

using testing::TwTest;
using Bytes = std::vector<std::uint8_t>;

// Drives the macro recorder with raw scan codes and compares the resident's macro block with what
// was typed. A recording goes from the request through the wait for its key to the keys the
// application reads, and the record hot key or a full block ends it. The fixture installs a copy
// for each test, and its helpers run these steps in order and decode the block into a list of
// macros. Many checks count bytes, since each macro must start where the one before it ends.
const Bytes alt_m = {0x38, 0x32, 0xB2, 0xB8}, alt_n = {0x38, 0x31, 0xB1, 0xB8}, alt_b = {0x38, 0x30, 0xB0, 0xB8};
// A release is the press code with bit 7 set: 43h for F9 comes back as C3h.
const Bytes record_hot_key = {0x1D, 0x2A, 0x43, 0xC3, 0xAA, 0x9D};

struct Macro {
  // The low byte is the scan code, the high byte the state it was pressed in: 02h left Shift, 04h
  // Ctrl, 08h Alt, 80h for an E0h prefix. Alt+M is 0832h.
  std::uint16_t key;
  std::vector<std::uint16_t> words;
  friend bool operator==(const Macro&, const Macro&) = default;
};

// The key words a text types, as the BIOS gives them.
std::vector<std::uint16_t> typed_words(const std::string& s) {
  static const std::map<char, std::uint16_t> known = {{'a', 0x1E61}, {'b', 0x3062}, {'c', 0x2E63}, {'d', 0x2064},
                                                      {'i', 0x1769}, {'r', 0x1372}, {'x', 0x2D78}, {'y', 0x1579},
                                                      {'\r', 0x1C0D}};
  std::vector<std::uint16_t> out;
  // A character missing from the map throws here, so a test cannot go on with a wrong word.
  for (char c : s) out.push_back(known.at(c));
  return out;
}

class MacroTest : public TwTest {
 protected:
  MacroTest() { tw("-q"); }
  Mode mode() { return copy().get(at::mode); }
  // Asks for a macro recording with -rm and presses `key` once the resident waits for it.
  void start_recording(const Bytes& key) {
    ASSERT_EQ(tw("-q -rm").exit_code, 0);
    // Queued before the tick, because the resident begins to wait for the key within that tick. A
    // key sent earlier would not meet GET_MACRO_KEY.
    input_.when([this](Machine&) { return mode() == Mode::GET_MACRO_KEY; }, [key](Machine& mm) { mm.keyboard().send(key); });
    m().tick(1);
  }
  // Records what the application reads of `typed` as the macro of `key`, up to the hot key.
  void record(const Bytes& key, const std::string& typed) {
    start_recording(key);
    ASSERT_EQ(mode(), Mode::MACRO_RECORD);
    input_.text(typed);
    // Keys are recorded as the application reads them, so typing alone would leave the macro
    // empty. An empty text makes an empty recording.
    read_keys(static_cast<int>(typed.size()));
    m().keyboard().send(record_hot_key);
    m().tick(1);
    ASSERT_EQ(mode(), Mode::NONE);
  }
  std::vector<std::uint16_t> play(const Bytes& key, int n) {
    m().keyboard().send(key);
    return read_keys(n);
  }
  Bytes block() {
    Bytes b(macro_block_size);
    mem().read_block(copy().linear(at::macro_block.at), b);
    return b;
  }
  // last_macro is an offset in the resident's segment; taking off the block's start gives an index
  // into block().
  std::uint16_t free_header() { return static_cast<std::uint16_t>(copy().get(at::last_macro) - at::macro_block.at); }
  std::vector<Macro> macros() {
    const Bytes b = block();
    std::vector<Macro> out;
    // A header is five bytes: type (1 for a macro, 0 for the free rest), key word, and length in
    // bytes. The next one follows the keys: four keys make 5 + 8 = 13. A broken chain that runs
    // past the block throws at b.at().
    for (std::size_t p = 0; b.at(p) == 1; p += 5 + get_u16(b, p + 3)) {
      Macro mac{get_u16(b, p + 1), {}};
      for (std::size_t i = 0; i < get_u16(b, p + 3); i += 2) mac.words.push_back(get_u16(b, p + 5 + i));
      out.push_back(mac);
    }
    return out;
  }
  std::string says(const std::string& args) {
    clear_screen();
    last_ = tw(args);
    return screen();
  }
  ExecResult last_;
};

TEST_F(MacroTest, AMacroIsRecordedFromTheKeysReadAndPlaysFromItsKey) {
  m().speaker().clear_events();
  record(alt_m, "dir\r");
  EXPECT_EQ(tones(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>(6, {599, 2})));  // 1 before, 2 after, 3 at the end
  EXPECT_EQ(macros(), (std::vector<Macro>{{0x0832, typed_words("dir\r")}}));
  const Bytes b = block();
  EXPECT_EQ(free_header(), 13);
  EXPECT_EQ(b[13], 0);
  // The free header's length is at 13 + 3 = 16 and counts what lies behind that header: 1006
  // bytes.
  EXPECT_EQ(get_u16(b, 16), 1024 - 13 - 5);
  EXPECT_EQ(play(alt_m, 4), typed_words("dir\r"));
  EXPECT_EQ(mode(), Mode::NONE);
}

TEST_F(MacroTest, EscStopsAMacroAndTheKeysAlreadyPlacedStillCome) {
  // Twenty keys, five more than the ring takes, so the macro is still under way when Esc comes.
  const std::string long_text = "abcdirxyabcdirxyabcd";
  record(alt_m, long_text);
  m().keyboard().send(alt_m);
  m().tick(1);
  ASSERT_EQ(m().bios_keyboard().ring_count(), 15);
  m().type_key(0x011B);
  EXPECT_EQ(mode(), Mode::NONE);
  m().tick(2);
  EXPECT_EQ(m().bios_keyboard().ring_count(), 15);
  input_.text("y");
  const auto want = typed_words(long_text.substr(0, 15) + "y");
  EXPECT_EQ(read_keys(16), want);
}

TEST_F(MacroTest, TheSameKeyRecordedTwiceKeepsTheSecondMacroLastInTheChain) {
  record(alt_m, "ab");
  record(alt_n, "cd");
  record(alt_m, "x");
  // The old Alt+M macro is taken out and the rest moves down: Alt+N goes from offset 9 to 0, and
  // the new macro is added behind it.
  EXPECT_EQ(macros(), (std::vector<Macro>{{0x0831, typed_words("cd")}, {0x0832, typed_words("x")}}));
  EXPECT_EQ(play(alt_m, 1), typed_words("x"));
}

TEST_F(MacroTest, AnEmptyRecordingRemovesTheKeysMacro) {
  record(alt_m, "ab");
  record(alt_m, "");
  EXPECT_TRUE(macros().empty());
  EXPECT_EQ(free_header(), 0);
  // 1024 less the free header's own five bytes: the block is as empty as before the first
  // recording.
  EXPECT_EQ(get_u16(block(), 3), 1019);
  EXPECT_EQ(play(alt_m, 1), (std::vector<std::uint16_t>{0x3200}));  // a key like any other again
}

TEST_F(MacroTest, ShiftStatesAndTheE0PrefixMakeDistinctMacroKeys) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint16_t key;
  };
  const Case cases[] = {
      {"M", {0x32, 0xB2}, 0x0032},
      {"Ctrl+Alt+M", {0x1D, 0x38, 0x32, 0xB2, 0xB8, 0x9D}, 0x0C32},
      {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, 0x8048},
      {"keypad Up", {0x48, 0xC8}, 0x0048},
      {"right Ctrl+M", {0xE0, 0x1D, 0x32, 0xB2, 0xE0, 0x9D}, 0x0432},  // the E0h of Ctrl marks nothing
  };
  const std::string texts = "abcdi";
  for (std::size_t i = 0; i < std::size(cases); ++i) record(cases[i].bytes, texts.substr(i, 1));
  const auto got = macros();
  // Fatal on a mismatch, since the loop below indexes got by case.
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(got[i].key, cases[i].key);
    EXPECT_EQ(play(cases[i].bytes, 1), typed_words(texts.substr(i, 1)));
    // The key's releases came while it played: no shift stays held, no E0h mark is left over.
    EXPECT_EQ(mem().read8(pc::bda::at(pc::bda::shift_flags)) & 0x0F, 0);
    EXPECT_EQ(mem().read8(pc::bda::at(pc::bda::kb_flags3)) & 0x02, 0);
  }
  m().keyboard().send(Bytes{0x3A, 0xBA});  // Caps Lock is no part of a key
  EXPECT_EQ(play(cases[0].bytes, 1), typed_words("a"));
}

TEST_F(MacroTest, DuringTheCaptureReleasesAndShiftKeysCaptureNothing) {
  // The record hot key starts it; its releases come while the key is awaited, and so may the
  // release of an Enter.
  m().keyboard().send(Bytes{0x1D, 0x2A, 0x43});
  // Starts as a value that fails the check below, so the test notices if the step that reads the
  // key did not run.
  std::uint16_t meanwhile = 0xFFFF;
  input_.when([this](Machine&) { return mode() == Mode::GET_MACRO_KEY; },
              [](Machine& mm) { mm.keyboard().send(Bytes{0xC3, 0x9C, 0xAA, 0x9D, 0xE0, 0x38, 0xE0, 0xB8}); })
      .then([&](Machine&) { meanwhile = copy().get(at::macro_hot_key); })
      .bytes({0x2A, 0x32, 0xB2, 0xAA});
  m().tick(1);
  // The low byte takes the scan code, so 0 means that no key has been captured yet, whatever the
  // shift bits say.
  EXPECT_EQ(meanwhile & 0xFF, 0);
  ASSERT_EQ(mode(), Mode::MACRO_RECORD);
  input_.text("x");
  read_keys(1);
  m().keyboard().send(record_hot_key);
  m().tick(1);
  EXPECT_EQ(macros(), (std::vector<Macro>{{0x0232, typed_words("x")}}));  // Shift+M, as held
}

TEST_F(MacroTest, TheRecordHotKeyCallsOffAStartNotYetUnderWay) {
  record(alt_m, "ab");
  const Bytes before = block();
  tw("-q -rm");
  // No tick has passed since the request, so the start is still only asked for.
  ASSERT_EQ(mode(), Mode::MACRO_INIT);
  m().keyboard().send(record_hot_key);
  EXPECT_EQ(mode(), Mode::END_RECORD);
  m().speaker().clear_events();
  m().tick(1);
  EXPECT_EQ(mode(), Mode::NONE);
  EXPECT_EQ(block(), before);
  // The free header stays behind the one macro: five bytes and two key words make 9.
  EXPECT_EQ(copy().get(at::last_macro), at::macro_block.at + 9);
  EXPECT_TRUE(tones().empty());

  start_recording(alt_n);
  EXPECT_NE(says("-rm").find("Cannot record."), std::string::npos);
  EXPECT_EQ(last_.exit_code, 1);
  EXPECT_EQ(mode(), Mode::MACRO_RECORD);
}

TEST_F(MacroTest, FiveHundredAndSevenKeysFillAnEmptyBlockAndThe508thEndsTheRecording) {
  start_recording(alt_m);
  std::string typed;
  // 508 keys are one too many: the macro's header and the free header behind it take 10 of the
  // 1024 bytes, and 1014 / 2 = 507 words are left.
  for (int i = 0; i < 508; ++i) typed.push_back("abcdirxy"[i % 8]);
  input_.text(typed);
  EXPECT_EQ(read_keys(508), typed_words(typed));  // the application has every key, the 508th too
  EXPECT_EQ(mode(), Mode::NONE);
  const auto got = macros();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].words, typed_words(typed.substr(0, 507)));
  // 5 + 507 * 2 = 1019, where the free header just fits; its length, at 1022, is 0.
  EXPECT_EQ(free_header(), 1019);
  EXPECT_EQ(get_u16(block(), 1022), 0);

  // No room for another macro: the recording ends before its first key, and nothing is
  // written past the block.
  const Bytes full = block();
  m().speaker().clear_events();
  start_recording(alt_n);
  EXPECT_EQ(mode(), Mode::NONE);
  EXPECT_EQ(tones().size(), 6u);
  EXPECT_EQ(block(), full);
  EXPECT_EQ(free_header(), 1019);
  EXPECT_EQ(play(alt_n, 1), (std::vector<std::uint16_t>{0x3100}));
  // record() demands that this recording gets under way although the block is full, so the key's
  // old macro has to give up its room before the first key is read.
  record(alt_m, "");
  EXPECT_TRUE(macros().empty());
}

TEST_F(MacroTest, ATableSavedAndLoadedIsByteEqualAndNewMacrosFollowIt) {
  record(alt_m, "dir\r");
  record(alt_n, "x");
  const Bytes saved = block();
  // A screen of 25 empty rows: a save that succeeds prints nothing.
  EXPECT_EQ(says("-ms t"), std::string(25, '\n'));
  EXPECT_EQ(last_.exit_code, 0);
  EXPECT_EQ(file_bytes("T.MAC"), saved);
  EXPECT_NE(says("-u").find("Tapwright unloaded."), std::string::npos);
  // The copy was unloaded, so this run installs a new one and the macros can only come from the
  // file.
  EXPECT_NE(says("-ml t").find("Tapwright now resident."), std::string::npos);
  EXPECT_EQ(block(), saved);
  record(alt_b, "y");
  // The new macro lands behind the loaded ones, which needs the free header's place to be found
  // again from the table.
  EXPECT_EQ(macros(), (std::vector<Macro>{{0x0832, typed_words("dir\r")}, {0x0831, typed_words("x")}, {0x0830, typed_words("y")}}));
  EXPECT_EQ(play(alt_m, 4), typed_words("dir\r"));
}

TEST_F(MacroTest, DamagedTablesAreRefusedAndTheBlockStaysAsItWas) {
  record(alt_m, "ab");
  const Bytes before = block();
  // Builds a zeroed block with just the headers given, so a case can break one rule and keep the
  // others.
  auto table = [](std::initializer_list<std::tuple<std::size_t, std::uint8_t, std::uint16_t>> headers) {
    Bytes t(macro_block_size, 0);
    for (auto [at, type, length] : headers) {
      put_u8(t, at, type);
      put_u16(t, at + 1, 0x0832);
      put_u16(t, at + 3, length);
    }
    return t;
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The chain itself is whole, 7 + 5 + 1012 = 1024; only the file is cut short.
  Bytes short_file = table({{0, 1, 2}, {7, 0, 1012}});
  short_file.resize(1000);
  // The odd table still adds up, 8 + 5 + 1011 = 1024, so only the odd length is wrong. In the
  // third, 5 + 1020 passes the end by one byte. In the fourth the macros fill the block exactly
  // and leave no free header.
  const Case cases[] = {
      {"short", short_file},
      {"odd length", table({{0, 1, 3}, {8, 0, 1011}})},
      {"past the end", table({{0, 1, 1020}})},
      {"no free header", table({{0, 1, 1014}, {1019, 1, 0}})},
      {"bad type", table({{0, 2, 2}, {7, 0, 1012}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file("BAD.MAC", c.bytes);
    EXPECT_NE(says("-ml bad").find("Invalid data"), std::string::npos);
    EXPECT_EQ(last_.exit_code, 1);
    EXPECT_EQ(block(), before);
    EXPECT_EQ(free_header(), 9);
  }
  // A table whose free header has any length is whole.
  put_file("GOOD.MAC", table({{0, 1, 2}, {7, 0, 0x400}}));
  EXPECT_EQ(says("-ml good").find("Invalid"), std::string::npos);
  // The free length of 400h would reach past the block, yet the table is taken, and the free
  // header is found at 5 + 2 = 7.
  EXPECT_EQ(free_header(), 7);
}

TEST_F(MacroTest, TheTableIsLoadedAndSavedOnlyWhileTheResidentIsIdle) {
  record(alt_m, "ab");
  // Saved while idle, so the file exists and the later refusal to load it comes from the mode.
  tw("-ms good");
  // More keys than the ring's 15, so the playback is still unfinished after two ticks.
  std::vector<std::uint32_t> many(20, 0x1E61);
  put_file("LONG.KEY", words(many));
  tw("-p long");
  m().tick(2);
  ASSERT_EQ(mode(), Mode::PLAY);
  EXPECT_NE(says("-ml good").find("Cannot load macro table."), std::string::npos);
  EXPECT_EQ(last_.exit_code, 1);
  EXPECT_NE(says("-ms busy").find("Cannot save macro table."), std::string::npos);
  EXPECT_EQ(last_.exit_code, 1);
  // The refusal has to come before the file is created.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "BUSY.MAC"));
}

}  // namespace
}  // namespace qv::tw
