// Colours: lookups by class and slot, the adjustments and the remap file, the palette runs
// codes are registered in, the monochrome codes, and class resets with a window's colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "screenres/colours.h"
#include "tests/screenres/screen_fixture.h"

namespace qv::ksc {
namespace {

using testing::ScreenMachine;
using testing::ScreenTest;

// Requests carry colours as five decimal digits, so 27 (1Bh) becomes "00027". The largest value
// used, 99999, still fits the 8-byte buffer with its zero.
std::string colour_text(int v) {
  char s[8];
  std::snprintf(s, sizeof s, "%05d", v);
  return s;
}

constexpr int slots[] = {0, 1, 2, 4, 5, 6, 8, 12};

TEST_F(ScreenTest, AdjustmentsByAttributeClassAndSlot) {
  const Resident r = resident();
  struct Case {
    int a, colour_class, slot, adjusted;
  } cases[] = {
      {0x06, 0, 12, 0x19}, {0x22, 1, 12, 0x0E}, {0x33, 2, 8, 0x0C}, {0x44, 3, 0, 0x0F}, {0x55, 0, 4, 0x6F},
      {0x06, 0, 1, 0x06},   // slot 1 is taken as it is
      {0x80, 4, 12, 0x0E},  // n = 0: the class's title default
      {0x82, 4, 12, 0x60}, {0x83, 4, 12, 0x7F}, {0x84, 5, 12, 0x3F}, {0x95, 5, 12, 0x3F},
      {0x86, 1, 12, 0x1F}, {0x97, 9, 12, 0x1B}, {0xA8, 10, 12, 0x1E}, {0xB9, 2, 12, 0x19}, {0xCA, 8, 12, 0x0C},
      {0x81, 1, 12, 0x09}, {0x91, 1, 12, 0x05}, {0xA1, 1, 12, 0x0B}, {0xC1, 1, 12, 0x0C}, {0xE1, 1, 12, 0x0E},
      {0xF1, 1, 12, 0x02}, {0x8B, 1, 12, 0x8B},
      {0x80, 0, 12, 0x80},  // class 0 keeps high attributes
      {0x80, 8, 12, 0x80},  // the class defaults are those of classes 1-7
  };
  // std::hex stays in force for the rest of the message, so class and slot print in hex too: slot
  // 12 appears as c.
  for (const auto& c : cases)
    EXPECT_EQ(colour_adjust(r, static_cast<std::uint8_t>(c.a), c.colour_class, c.slot), c.adjusted)
        << std::hex << c.a << " class " << c.colour_class << " slot " << c.slot;
}

TEST_F(ScreenTest, ACodeTakesAFreeEntryOfItsRunOrOverwritesTheRunsLast) {
  const Resident r = resident();
  // All entries of class 7 are freed first; otherwise the codes below would depend on what the
  // program put there when it started.
  for (int e = 0; e < class_entries; ++e) set_palette_entry(r, 7, e, free_entry);
  // A code is class * 23 + entry, and slot 12 is where its run begins: 7 * 23 + 12 = 173.
  EXPECT_EQ(colour_register(r, 0x1E, 7, 12), 7 * 23 + 12);
  EXPECT_EQ(colour_register(r, 0x2E, 7, 12), 7 * 23 + 13);
  EXPECT_EQ(colour_register(r, 0x1E, 7, 12), 7 * 23 + 12) << "an attribute already in the run";
  // Entries 12 and 13 are taken, so the nine attributes 30h to 38h fill 14 to 22, the end of the
  // run.
  for (int a = 0x30; a < 0x30 + 9; ++a) colour_register(r, static_cast<std::uint8_t>(a), 7, 12);
  EXPECT_EQ(colour_register(r, 0x70, 7, 12), 7 * 23 + 22) << "the run (12-22) is full";
  // The code of an overwritten entry stays the same, so whatever was registered there before now
  // shows the new attribute.
  EXPECT_EQ(palette_entry(r, 7, 22), 0x70);
  EXPECT_EQ(colour_register(r, 0x71, 7, 4), 7 * 23 + 4);
  EXPECT_EQ(colour_register(r, 0x72, 7, 4), 7 * 23 + 4) << "slot 4 runs one entry";
  EXPECT_EQ(colour_register(r, 0x73, 8, 1), 8 * 23 + 1) << "class 8 runs one entry";
}

// Every lookup in mode 2 or on a monochrome adapter is one of the four fixed codes.
TEST(KscMonochrome, EveryLookupIsOneOfTheFourCodes) {
  pc::MachineConfig mono;
  mono.mono_adapter = true;
  // Monochrome is reached in two ways, by the option on a default machine and by the adapter
  // without an option, and both must behave alike.
  for (auto [options, config] : {std::pair{"/MO", pc::MachineConfig{}}, std::pair{"", mono}}) {
    ScreenMachine s(options, config);
    ASSERT_TRUE(s.installed);
    const Resident r = s.resident();
    for (int k = 0; k <= 10; ++k)
      for (int slot : slots)
        for (int v : {0, 0x0F, 0x1B, 0x4E, 0x70, 0x4F, 0xFE, 255, 99999}) {
          // Classes 0 to 10, eight slots and nine values make 792 lookups for each machine. 99999
          // does not fit in a byte, yet it too must end in one of the codes 187 to 190.
          const int code = colour_lookup(r, colour_text(v), k, slot);
          EXPECT_GE(code, 187) << k << " " << slot << " " << v;
          EXPECT_LE(code, 190) << k << " " << slot << " " << v;
        }
    EXPECT_EQ(mono_code(0x4F, 8, 0), 188) << "a class-8 prompt is bright";
    s.req("CS row=01 col=01 text=HEADING");
    s.req("DL row=03 col=01 len=04 tcol=00030 text=TEXT");
    s.req("DL row=04 col=01 len=04 type=R text=TEXT");
    s.req("WW sel=1 sub=01 top=06 bottom=12 left=05 right=30 title=T wcol=00064");
    s.req("FW row=01 block=14,05,04,0,0 lines=LINE");
    // The whole screen is checked, 25 rows of 80, so cells that the requests did not draw must
    // hold a monochrome attribute as well.
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) {
        const int a = s.cell(row, col).attr;
        EXPECT_TRUE(a == 0x70 || a == 0x0F || a == 0x07 || a == 0x00) << row << "," << col << ": " << a;
      }
  }
}

TEST(KscMonochrome, CodesByAttributeClassAndSlot) {
  // Most rows use 12h, so that class and slot alone decide: in class 8, slot 0 gives 188, slot 1
  // gives 187 and slot 6 gives 190. Other attributes can outrank that, as 66h does by giving 188
  // in class 8, slot 6.
  struct Case {
    int a, colour_class, slot, code;
  } cases[] = {
      {0x00, 3, 12, 190}, {0x1E, 0, 0, 188}, {0x66, 8, 6, 188}, {0x77, 1, 5, 189}, {0xED, 0, 0, 187},
      {0x12, 8, 0, 188},  {0x12, 8, 2, 188}, {0x12, 8, 4, 188}, {0x12, 8, 1, 187}, {0x12, 8, 3, 187},
      {0x12, 8, 5, 189},  {0x12, 8, 6, 190}, {0x12, 8, 12, 189}, {0x12, 0, 0, 190}, {0x12, 9, 1, 190},
      {0x12, 1, 5, 188},  {0x12, 2, 6, 188}, {0x12, 10, 8, 188}, {0x12, 4, 12, 189}, {0x12, 4, 4, 189},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mono_code(static_cast<std::uint8_t>(c.a), c.colour_class, c.slot), c.code)
        << std::hex << c.a << " class " << c.colour_class << " slot " << c.slot;
}

// A remap file: class 0's literals 0Bh become 1Eh, class 8's second entry 2Fh.
std::string remap_file(std::size_t length) {
  // The file is two tables of 180 bytes, nine classes of 20 each: attributes to look for, then
  // their replacements at the same place 180 bytes on. Class 8's second entry is byte 161, and its
  // replacement is byte 341. The entries left at FFh change nothing in this test.
  std::string f(360, '\xFF');
  f[0 * 20 + 10] = 0x0B;
  f[180 + 0 * 20 + 10] = 0x1E;
  f[8 * 20 + 1] = 0x4E;
  f[180 + 8 * 20 + 1] = 0x2F;
  return f.substr(0, length);
}

TEST(KscRemapFile, ADefaultsFileChangesTheColoursAndAShortOneIsIgnored) {
  for (std::size_t length : {360u, 400u, 359u}) {
    // Each length gets a machine of its own, and the file is written before start, because the
    // program has to find it when it loads.
    testing::KscMachine k;
    std::ofstream(k.dir() / "DEFAULTS.COL", std::ios::binary) << remap_file(length);
    k.input().tick_when_empty(1000);
    ASSERT_EQ(k.start().how, pc::TerminationType::resident) << length;
    KscClient& c = k.client();
    auto req = [&](std::string_view line) {
      EXPECT_EQ(prepare_request(c, line), "");
      return c.call();
    };
    req("CS row=01 col=01");
    req("DL row=02 col=01 len=01 text=a");
    req("DL row=02 col=02 len=01 tcol=00011 text=b");
    req("FW row=01 block=04,01,04,0,0 lines=HEAD");
    // The limit is the full pair of tables: 359 bytes is one short, and then none of the file is
    // applied, not even the entries that are complete.
    const bool applied = length >= 360;
    const ts::TextPage& page = k.m().video().display();
    // Requests count rows and columns from 1 and the page from 0, so row=02 col=01 is read at (1,
    // 0).
    EXPECT_EQ(page.at(1, 0).attr, applied ? 0x1E : 0x0B) << length;
    EXPECT_EQ(page.at(1, 1).attr, applied ? 0x1E : 0x0B) << "an attribute given is remapped too";
    EXPECT_EQ(page.at(3, 0).attr, applied ? 0x2F : 0x4E) << "the prompts' highlight";
    EXPECT_EQ(page.at(0, 0).attr, 0x0B) << "slot 0 has no candidate";
  }
}

TEST_F(ScreenTest, AWindowColourGivesItsBackgroundToFillFieldsAndText) {
  EXPECT_EQ(req("CS row=01 col=01"), 0);
  // 16 is 10h: background 1 with foreground 0. The window's top left corner, row 3 and column 5,
  // is cell (2, 4), and its inside begins one cell further in each direction.
  EXPECT_EQ(req("WW sel=1 sub=01 top=03 bottom=08 left=05 right=30 wcol=00016"), 0);
  EXPECT_EQ(req("DL sel=1 row=01 col=01 len=04 text=TEXT"), 0);
  EXPECT_EQ(req("DL sel=1 row=02 col=01 len=04 type=H text=HIGH"), 0);
  EXPECT_EQ(cell(2, 4).attr, 0x09) << "the border keeps its default";
  EXPECT_EQ(cell(3, 10).attr, 0x10) << "the fill takes the background alone";
  // The default text attribute 0Bh keeps its foreground B and takes background 1, which makes 1Bh.
  EXPECT_EQ(cell(3, 5).attr, 0x1B) << "text: its foreground on the background";
  EXPECT_EQ(cell(4, 5).attr, 0x1F) << "displayed fields likewise";
}

TEST_F(ScreenTest, WindowsFiveAndSixShareAClassThatIsNotResetUnderEitherOfThem) {
  EXPECT_EQ(req("CS row=01 col=01"), 0);
  // The order of the steps matters here: 32 is 20h and sets the shared class while neither window
  // is shown. Window 6 then opens while 5 is up, so it must not touch the class.
  EXPECT_EQ(req("WW sel=5 sub=01 top=03 bottom=08 left=05 right=30 wcol=00032"), 0);
  EXPECT_EQ(req("WW sel=6 sub=01 top=10 bottom=15 left=05 right=30"), 0);
  EXPECT_EQ(cell(4, 10).attr, 0x20) << "window 5 keeps its colour";
  EXPECT_EQ(cell(11, 10).attr, 0x20) << "and window 6 takes the class as it is";
  EXPECT_EQ(req("CS sel=6 row=01 col=01 wcol=00064"), 0) << "a clear from the first cell asks a reset too";
  EXPECT_EQ(cell(4, 10).attr, 0x20);
  // Both windows have to be taken off before the class may change again; hiding just one would
  // leave the other on the screen with its colours replaced.
  EXPECT_EQ(req("WW sel=5 sub=02"), 0);
  EXPECT_EQ(req("WW sel=6 sub=02"), 0);
  EXPECT_EQ(req("WW sel=6 sub=01 top=10 bottom=15 left=05 right=30 wcol=00064"), 0);
  EXPECT_EQ(cell(11, 10).attr, 0x40) << "with neither on the screen the class is reset";
}

TEST_F(ScreenTest, WindowsTwoAndThreeFollowClassOneWhileTheyAreHidden) {
  const Resident r = resident();
  // 48 is 30h. Classes 9 and 10 belong to windows 2 and 3, which are both hidden at this point, so
  // both take over background 3: entry 0 becomes 30h and the text entry 3Bh.
  EXPECT_EQ(req("WW sel=1 sub=01 top=03 bottom=08 left=05 right=30 wcol=00048"), 0);
  EXPECT_EQ(palette_entry(r, 9, 0), 0x30);
  EXPECT_EQ(palette_entry(r, 10, 12), 0x3B);
  EXPECT_EQ(req("WW sel=2 sub=01 top=10 bottom=15 left=05 right=30 wcol=00064"), 0);
  EXPECT_EQ(req("WW sel=1 sub=02"), 0);
  // Window 1 opens again with 10h while window 2 is still shown. Class 9 therefore keeps its own
  // 40h, and class 10, whose window is hidden, follows to 10h.
  EXPECT_EQ(req("WW sel=1 sub=01 top=03 bottom=08 left=05 right=30 wcol=00016"), 0);
  EXPECT_EQ(palette_entry(r, 9, 0), 0x40) << "window 2 is on the screen with a colour of its own";
  EXPECT_EQ(palette_entry(r, 10, 0), 0x10);
}

}  // namespace
}  // namespace qv::ksc
