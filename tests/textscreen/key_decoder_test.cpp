// Terminal byte sequences to the kit's key codes, and the code page table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/textscreen/bios_keys.h"
#include "platform/textscreen/cp437.h"
#include "platform/textscreen/key_decoder.h"
#include "platform/textscreen/memory_renderer.h"

namespace qv::ts {
namespace {

// Feeds every byte before taking any key. An escape byte at the end stays held until
// delay_passed(), so that call has to come before the loop, which would otherwise find no key for
// it.
std::vector<int> decode(const std::string& bytes, bool then_delay = true) {
  KeyDecoder d;
  for (char c : bytes) d.feed(static_cast<std::uint8_t>(c));
  if (then_delay) d.delay_passed();
  std::vector<int> out;
  while (auto w = d.next()) out.push_back(kit_key_code(*w));
  return out;
}

// A \x escape in a literal takes in every hex digit after it, so bytes with a digit or a to f
// right after \x1b need a split literal.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, TerminalSequencesBecomeKitKeyCodes) {
  // Codes above 256 are 256 plus a scan code, summed in some rows: up is 256 + 0x48 = 328, F1 is
  // 256 + 0x3B = 315. Lower codes are characters, so the two UTF-8 bytes of e acute give one key,
  // 0x82.
  const std::vector<Case> cases = {
      {"letter", "a", {'a'}},
      {"enter", "\r", {13}},
      {"backspace as DEL", "\x7f", {8}},
      {"tab", "\t", {9}},
      {"shift-tab", "\x1b[Z", {256 + 0x0F}},
      {"lone escape after the delay", "\x1b", {27}},
      {"escape twice", "\x1b\x1b", {27, 27}},
      {"up", "\x1b[A", {328}},
      {"down (application mode)", "\x1bOB", {336}},
      {"home", "\x1b[H", {327}},
      {"home as 1~", "\x1b[1~", {327}},
      {"end", "\x1b[F", {335}},
      {"end as 4~", "\x1b[4~", {335}},
      {"page up", "\x1b[5~", {329}},
      {"page down", "\x1b[6~", {337}},
      {"insert", "\x1b[2~", {338}},
      {"delete", "\x1b[3~", {339}},
      {"F1", "\x1bOP", {315}},
      {"F4", "\x1bOS", {318}},
      {"F5", "\x1b[15~", {319}},
      {"F6", "\x1b[17~", {320}},
      {"F7", "\x1b[18~", {321}},
      {"F8", "\x1b[19~", {322}},
      {"F9", "\x1b[20~", {323}},
      {"F10", "\x1b[21~", {324}},
      {"keypad enter", "\x1bOM", {13}},
      {"ctrl-enter", "\n", {10}},
      {"F1 on the console", "\x1b[[A", {315}},
      {"alt-F1", "\x1b[1;3P", {360}},
      {"shift-F1", "\x1b[1;2P", {256 + 0x54}},
      {"ctrl-left", "\x1b[1;5D", {256 + 0x73}},
      {"alt-x", "\x1bx", {256 + 0x2D}},
      {"ctrl-a", "\x01", {1}},
      {"e acute in UTF-8", "\xc3\xa9", {0x82}},
      {"box drawing in UTF-8", "\xe2\x94\x80", {196}},
      {"text then a key", "ab\x1b[B", {'a', 'b', 336}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, EscapeWaitsForTheRestOfASequence) {
  KeyDecoder d;
  d.feed(0x1b);
  EXPECT_TRUE(d.pending());
  EXPECT_FALSE(d.next());
  d.feed('[');
  d.feed('A');
  // Taking this key also leaves nothing waiting, so the last check sees only what the unfinished
  // sequence gives.
  EXPECT_EQ(kit_key_code(*d.next()), 328);
  // An unfinished sequence is dropped at the delay, not typed.
  d.feed(0x1b);
  d.feed('[');
  d.feed('1');
  d.delay_passed();
  EXPECT_FALSE(d.next());
}

TEST(BiosKeys, WordsAndCodes) {
  EXPECT_EQ(bios_word_for_char('a'), 0x1E61);
  EXPECT_EQ(bios_word_for_char(13), 0x1C0D);
  EXPECT_EQ(*bios_key_word(315), 0x3B00);
  EXPECT_EQ(kit_key_code(0x3B00), 315);
  // With 0xE0 in the low byte the high byte decides: scan code 0x48 gives 256 + 0x48 = 328, while
  // zero leaves 0xE0 as a character.
  EXPECT_EQ(kit_key_code(0x48E0), 328);  // grey arrow
  EXPECT_EQ(kit_key_code(0x00E0), 0xE0);  // the character alpha typed
  EXPECT_EQ(*bios_word_for_alt('a'), 0x1E00);
}

TEST(Cp437, ShowsAndReadsBack) {
  EXPECT_EQ(cp437_to_unicode(0xB0), U'\u2591');
  EXPECT_EQ(cp437_to_unicode(219), U'\u2588');
  EXPECT_EQ(cp437_to_unicode('A'), U'A');
  // Codes 0, 32 and 255 are left out. The others must each come back as themselves, so no two of
  // them may share a Unicode character.
  for (int c = 1; c < 255; ++c) {
    if (c == 32) continue;
    auto back = unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(c)));
    ASSERT_TRUE(back) << c;
    EXPECT_EQ(*back, c);
  }
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD"), "\u2554\u2550");
}

TEST(MemoryRenderer, DumpsTextAndAttributes) {
  TextPage page;
  page.put(0, 0, Cell{'H', 0x1F});
  page.put(0, 1, Cell{'i', 0x1F});
  MemoryRenderer r;
  r.present(page);
  EXPECT_EQ(r.text_at(0, 0, 2), "Hi");
  EXPECT_EQ(r.at(0, 1).attr, 0x1F);
  // A dumped row opens with its two-digit number and a bar, ahead of the text.
  EXPECT_EQ(r.dump().substr(0, 5), "00|Hi");
  EXPECT_EQ(r.presents(), 1);
}

}  // namespace
}  // namespace qv::ts
