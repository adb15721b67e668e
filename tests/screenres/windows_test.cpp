// Windows: opening and its failures, titles and borders, moves and resizes, the display
// stack, pop-up windows in screen levels of their own, and the arena under all of it.
#include <gtest/gtest.h>

#include <random>

#include "screenres/screen_levels.h"
#include "screenres/window_record.h"
#include "screenres/window_stack.h"
#include "tests/screenres/screen_fixture.h"

namespace qv::ksc {
namespace {

using testing::ScreenTest;

// The 4000 bytes are 25 rows of 80 cells, a character and an attribute each; the other 3 are the
// block's own overhead, which the arena counts in the size.
constexpr int base_block = 3 + 4000;  // the base screen's buffer stays for good

// The arena at rest is one allocated block of 4003 bytes and one remainder of 10997. Comparing
// with this shows that each closed window gave its room back and that the free pieces joined up
// again.
std::vector<std::pair<char, int>> base_and_rest() { return {{'A', base_block}, {'R', 15000 - base_block}}; }

class WindowTest : public ScreenTest {
 protected:
  // Counts from 0 while requests count from 1, so `sel=1` is window(0).
  Window window(int k) { return Window::of(resident(), k); }
};

TEST_F(WindowTest, OpenChecksItsRectangleAndComputesTheInterior) {
  EXPECT_EQ(req("WW sel=1 sub=01 top=05 bottom=05 left=01 right=10"), 1) << "one row";
  EXPECT_EQ(req("WW sel=1 sub=01 top=05 bottom=06 left=10 right=10"), 1) << "one column";
  EXPECT_EQ(req("WW sel=1 sub=01 top=05 bottom=06 left=01 right=10 margins=00,00,01,00"), 1) << "no interior";
  // The key must be queued before the request, because the call returns only after the message has
  // been answered.
  input().key(testing::key::enter);  // the error waits on the message line
  EXPECT_EQ(req("WW sub=01"), 1081) << "no window named";
  EXPECT_EQ(req("WW sel=1 sub=01 top=01 bottom=25 left=01 right=80"), 0);
  EXPECT_EQ(window(0).get(window::inner_width), 78);
  EXPECT_EQ(window(0).get(window::inner_height), 23);
  EXPECT_EQ(req("WW sel=1 sub=01 top=01 bottom=25 left=01 right=80"), 81) << "already on the screen";
  EXPECT_EQ(req("WW sel=2 sub=01 top=03 bottom=09 left=05 right=30 noborder=1 margins=02,03,01,01"), 0);
  // Records hold rows and columns from 0, and the margins run left, right, top, bottom. With no
  // border to add, left=05 is column 4 and its margin of 2 gives 6; right=30 is 29, less 3 gives
  // 26.
  const Window w = window(1);
  EXPECT_EQ(w.get(window::inner_top), 3);
  EXPECT_EQ(w.get(window::inner_bottom), 7);
  EXPECT_EQ(w.get(window::inner_left), 6);
  EXPECT_EQ(w.get(window::inner_right), 26);
  EXPECT_EQ(req("WW sel=3 sub=02"), 82) << "not on the screen";
  EXPECT_EQ(req("WW sel=3 sub=03"), 82);
  EXPECT_EQ(file_text("ERROR.LOG").find("FATAL"), std::string::npos);
}

TEST_F(WindowTest, TitlesAreCutToTheBorderAndFillCharactersStretched) {
  EXPECT_EQ(req("CS row=01 col=01"), 0);
  EXPECT_EQ(req("WW sel=1 sub=01 top=02 bottom=04 left=01 right=10 title=ABCDEFGHIJ"), 0);
  // Ten columns less two corners, one border character on each side and two blanks leave four for
  // the title, so ABCD survives.
  EXPECT_EQ(text_at(1, 0, 10), "\xC9\xCD ABCD \xCD\xBB");
  EXPECT_EQ(cell(1, 0).attr, 0x09);
  EXPECT_EQ(cell(1, 3).attr, 0x0F) << "the title's own colour";
  // A code of 000 keeps the standard character, as the corners show, and the ninth code, 45, is
  // the '-' beside the title. The stretched title and its blanks take 7 of the 18 columns between
  // the corners; of the 11 left, the odd one goes to the right.
  EXPECT_EQ(req("WW sel=2 sub=01 top=06 bottom=08 left=01 right=20 title=A-B stretch=03 "
                "borders=000,000,000,000,000,000,000,000,045"),
            0);
  EXPECT_EQ(text_at(5, 0, 20), "\xC9----- A---B ------\xBB");
  EXPECT_EQ(req("WW sel=3 sub=01 top=10 bottom=12 left=01 right=12 title=\"   \""), 0);
  EXPECT_EQ(text_at(9, 0, 12), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB") << "a blank title draws no gap";
  // The codes stand for top, bottom, left and right edge, then the four corners. The top edge is
  // given the corners' '+' and the bottom a '-', so mixing up the two would show.
  EXPECT_EQ(req("WW sel=4 sub=01 top=14 bottom=16 left=01 right=12 borders=043,045,124,124,043,043,043,043"), 0);
  EXPECT_EQ(text_at(13, 0, 12), "++++++++++++");
  EXPECT_EQ(text_at(14, 0, 12), "|          |");
  EXPECT_EQ(text_at(15, 0, 12), "+----------+");
}

TEST_F(WindowTest, MovesKeepAPartOnTheScreenAndWW9And10TakeNegativeDeltas) {
  EXPECT_EQ(req("CS row=01 col=01"), 0);
  EXPECT_EQ(req("WW sel=1 sub=01 top=03 bottom=08 left=05 right=20"), 0);
  EXPECT_EQ(req("WW sel=1 sub=10 dr=-05 dc=000"), 0);
  // The call changes the client's own request text: the minus is read and then overwritten, here
  // for the row delta and below at position 11 for the column delta.
  EXPECT_EQ(client().p1().ch(7), '0') << "the sign is left as a 0";
  // Rows 2 to 7 move up by 5 to -3 to 2, so the bottom border on row 2 is all that can be seen.
  // Three more would put the bottom at -1, which is refused.
  EXPECT_EQ(window(0).get(window::top), -3);
  EXPECT_EQ(text_at(2, 4, 2), "\xC8\xCD") << "the visible part is drawn";
  EXPECT_EQ(text_at(3, 4, 2), "  ");
  EXPECT_EQ(req("WW sel=1 sub=10 dr=-03 dc=000"), 12) << "it would leave the screen";
  // The left edge goes from 4 to -1 and the right from 19 to 14, so row 2 starts with the second
  // character of the top border and column 15 is free.
  EXPECT_EQ(req("WW sel=1 sub=10 dr=005 dc=-05"), 0);
  EXPECT_EQ(client().p1().ch(11), '0');
  EXPECT_EQ(text_at(2, 0, 2), "\xCD\xCD") << "its left column is off the screen";
  EXPECT_EQ(text_at(4, 15, 1), " ") << "where it was";
  // The window is six rows high: five fewer leave a single row, and twenty more make 26 on a
  // screen of 25.
  EXPECT_EQ(req("WW sel=1 sub=09 dr=-05 dc=000"), 9) << "no interior left";
  EXPECT_EQ(req("WW sel=1 sub=09 dr=020 dc=000"), 13) << "taller than the screen";
  EXPECT_EQ(req("WW sub=10 dr=001 dc=001"), 99) << "the base screen stays where it is";
  EXPECT_EQ(req("WW sub=09 dr=001 dc=001"), 99);
}

TEST_F(WindowTest, OverlayTextGoesOnlyUnderTheWindowEvenPastTheScreensRightEdge) {
  EXPECT_EQ(req("CS row=01 col=01"), 0);
  EXPECT_EQ(req("dl row=06 col=01 len=04 text=KEEP"), 0);
  EXPECT_EQ(req("dl row=04 col=75 len=06 text=UNDER!"), 0);
  EXPECT_EQ(req("WW sel=1 sub=01 top=03 bottom=05 left=61 right=80"), 0);
  // The window now spans columns 70 to 89. If its last row were not cut at column 79, clearing it
  // would run on into columns 0 to 9 of the next row, where KEEP stands.
  EXPECT_EQ(req("WW sel=1 sub=10 dr=000 dc=010"), 0);
  EXPECT_EQ(req("WW sel=1 sub=02"), 0);
  EXPECT_EQ(text_at(5, 0, 4), "KEEP") << "the row below the window keeps its overlay text";
  EXPECT_EQ(text_at(3, 74, 6), "      ") << "what lay under the window is gone";
  EXPECT_EQ(req("WW sel=1 sub=01 top=08 bottom=10 left=61 right=80"), 0);
  // Column 18 inside the border is screen column 78, so only two of the ten characters fit. The
  // other eight would fall on the start of row 9, where NEXT is written before the line is
  // repeated.
  EXPECT_EQ(req("WL sel=1 row=01 col=18 len=10 text=0123456789"), 0) << "cut at the right edge";
  EXPECT_EQ(req("dl row=10 col=01 len=04 text=NEXT"), 0);
  EXPECT_EQ(req("WL sel=1 row=01 col=17 len=10 text=0123456789"), 0);
  EXPECT_EQ(text_at(9, 0, 4), "NEXT") << "a cut line takes nothing off the next row";
}

TEST_F(WindowTest, AResizeClearsTheWindowAndKeepsItsPlaceInTheStack) {
  EXPECT_EQ(req("CS row=01 col=01"), 0);
  EXPECT_EQ(req("WW sel=1 sub=01 top=03 bottom=08 left=05 right=20"), 0);
  EXPECT_EQ(req("WL sel=1 row=01 col=01 len=04 text=TEXT"), 0);
  EXPECT_EQ(text_at(3, 5, 4), "TEXT");
  EXPECT_EQ(req("WW sel=2 sub=01 top=05 bottom=10 left=15 right=30"), 0);
  // Window 1 goes from columns 4 to 19 down to 4 to 16 and still overlaps window 2, which starts
  // at 14. Had the resize raised it, window 2's corner at row 4 would be covered.
  EXPECT_EQ(req("WW sel=1 sub=09 dr=002 dc=-03"), 0);
  EXPECT_EQ(window(0).get(window::stack_position), 0);
  EXPECT_EQ(window(1).get(window::stack_position), 1);
  EXPECT_EQ(req("WW sub=04"), 0);
  EXPECT_EQ(text_at(3, 5, 4), "    ") << "the old contents are gone";
  EXPECT_EQ(text_at(9, 4, 2), "\xC8\xCD") << "the new bottom";
  EXPECT_EQ(text_at(4, 14, 2), "\xC9\xCD") << "window 2 stays on top";
}

TEST_F(WindowTest, ALineInABorderedWindowStartsInsideTheBorderAndABorderlessOneTakesALiteral) {
  EXPECT_EQ(req("CS row=01 col=01"), 0);
  EXPECT_EQ(req("WL sel=1 row=01 col=01 len=04 text=TEXT"), 82);
  EXPECT_EQ(req("WW sel=1 sub=01 top=03 bottom=08 left=05 right=20 margins=02,00,01,00"), 0);
  EXPECT_EQ(req("WL sel=1 row=01 col=01 len=04 text=TEXT"), 0);
  EXPECT_EQ(text_at(3, 5, 4), "TEXT") << "margins ignored";
  // Column 15 inside the border is screen column 19, the border itself. The cut is made at the
  // window's outer edge and not at its interior, so one character lands there.
  EXPECT_EQ(req("WL sel=1 row=01 col=15 len=06 text=CUTOFF"), 0);
  EXPECT_EQ(text_at(3, 19, 2), "C ") << "cut at the window's right edge, over its border";
  EXPECT_EQ(req("WL sel=1 row=07 col=01 len=04 text=TEXT"), 41);
  EXPECT_EQ(req("WL sel=1 row=01 col=01 len=81 text=TEXT"), 99);
  EXPECT_EQ(req("WW sel=2 sub=01 top=10 bottom=12 left=05 right=20 noborder=1"), 0);
  EXPECT_EQ(req("WL sel=2 row=01 col=01 len=04 text=TEXT"), 0);
  EXPECT_EQ(text_at(9, 4, 4), "TEXT") << "as DL, from the window's corner";
}

TEST_F(WindowTest, OpeningUntilTheArenaIsFullAnswers100AndAClosedWindowsRoomIsUsedAgain) {
  EXPECT_EQ(req("WW sel=1 sub=01 top=01 bottom=25 left=01 right=80"), 0);
  EXPECT_EQ(req("WW sel=2 sub=01 top=01 bottom=25 left=01 right=80"), 0);
  // Each full-screen window takes 4003 bytes. Two of them leave 2991 of the 10997, too little for
  // a third, until closing window 1 frees a hole of just the right size.
  EXPECT_EQ(req("WW sel=3 sub=01 top=01 bottom=25 left=01 right=80"), 100);
  EXPECT_FALSE(window(2).get(window::open));
  EXPECT_EQ(req("WW sel=1 sub=02"), 0);
  EXPECT_EQ(req("WW sel=3 sub=01 top=01 bottom=25 left=01 right=80"), 0);
  EXPECT_EQ(req("WC"), 0);
  EXPECT_EQ(arena(), base_and_rest());
}

TEST(KscWindows, AWindowThatCannotOpenGivesBackItsBufferAndSlot) {
  testing::ScreenMachine s("/ER=0");
  ASSERT_TRUE(s.installed);
  const Resident r = s.resident();
  const Window w = Window::of(r, 0);
  // The open table holds one 16-bit record address per slot, with 0 for a free slot; slot 0
  // belongs to the base screen, which is window -1.
  auto slot = [&](int i) { return r.u16(static_cast<std::uint16_t>(state::open_table.at + 2 * i)); };
  EXPECT_EQ(s.req("WW sel=1 sub=01 top=03 bottom=08 left=05 right=24 title=\"A LONG TITLE\""), 0);
  EXPECT_EQ(slot(1), w.record());
  s.input().key(testing::key::enter);
  // A resize that fails does not put the old window back: it ends up closed, off the display
  // stack, and without its buffer or slot.
  EXPECT_EQ(s.req("WW sel=1 sub=09 dr=000 dc=-09"), 34) << "the title no longer fits";
  EXPECT_FALSE(w.get(window::open));
  EXPECT_FALSE(window_displayed(r, 0));
  EXPECT_EQ(s.arena(), base_and_rest());
  EXPECT_EQ(slot(0), Window::of(r, -1).record());
  EXPECT_EQ(slot(1), 0);
  EXPECT_NE(s.file_text("ERROR.LOG").find("0034  in screen3(0323)"), std::string::npos) << s.file_text("ERROR.LOG");
}

TEST_F(WindowTest, AWindowNotInTheStackIsKnownSoWhereverItsPositionPoints) {
  const Resident r = resident();
  EXPECT_EQ(req("WW sel=1 sub=01 top=03 bottom=08 left=05 right=20"), 0);
  // Window 0 is the only one stacked, at position 0. The values lie before the stack, just past
  // its one entry, just past its sixteen places and far beyond, and none may make the call remove
  // window 0 instead.
  for (int position : {-1, 1, 16, 300}) {
    const Window w = window(1);
    w.set(window::stack_position, position);
    EXPECT_EQ(unstack_window(r, w), 26) << position;
    EXPECT_EQ(find_window(r, window(0).record()), 0);
  }
}

TEST_F(WindowTest, APopUpWindowClosedLeavesTheVideoPageAsItWas) {
  EXPECT_EQ(req("CS row=01 col=01 text=HEADING"), 0);
  EXPECT_EQ(req("DL row=05 col=05 len=04 tcol=00030 text=TEXT"), 0);
  EXPECT_EQ(req("dl row=06 col=05 len=07 text=OVERLAY"), 0);
  EXPECT_EQ(req("WW sel=1 sub=01 top=08 bottom=14 left=05 right=40 title=ONE wcol=00016"), 0);
  // Taken with plain text, overlay text and a window on the page, so the comparison after the
  // close covers all three, attributes included.
  const std::vector<std::uint8_t> before = video_bytes();
  EXPECT_EQ(req("WW sel=P sub=01 top=03 bottom=20 left=10 right=60 title=POP wcol=00064"), 0);
  EXPECT_EQ(req("WL sel=P row=02 col=02 len=05 text=INSIDE"), 0);
  EXPECT_EQ(req("WW sel=1 sub=02"), 82) << "the level of the pop-up has no window 1";
  EXPECT_NE(video_bytes(), before);
  EXPECT_EQ(resident().i16(state::popup_levels), 1);
  EXPECT_EQ(req("WW sel=P sub=02"), 0);
  EXPECT_EQ(video_bytes(), before);
  EXPECT_EQ(resident().i16(state::popup_levels), 0);
  EXPECT_EQ(resident().i16(data::current_level), 0);
}

TEST_F(WindowTest, APushKeepsAttributesInTheShadowScreen) {
  EXPECT_EQ(req("CS row=01 col=01 text=HEADING"), 0);
  EXPECT_EQ(req("WW sel=1 sub=01 top=08 bottom=14 left=05 right=40 title=ONE wcol=00016"), 0);
  const Resident r = resident();
  // Read anew at each call. The comparison with the page takes in attribute bytes as well as
  // characters, so a push that saved only the text would fail.
  auto shadow = [&] {
    std::vector<std::uint8_t> s(4000);
    r.memory().read_block(r.at(data::shadow_screen.at), s);
    return s;
  };
  EXPECT_EQ(shadow(), video_bytes());
  EXPECT_EQ(req("WW sel=H sub=01 top=03 bottom=20 left=10 right=60 redisplay=0"), 0);
  EXPECT_EQ(shadow(), video_bytes()) << "nothing shown yet, and the shadow screen as it was";
  EXPECT_EQ(req("WW sel=H sub=02"), 0);
}

TEST_F(WindowTest, APopUpWhoseLevelCannotBePushedIsNotOpenedAndAFailedOpenPopsItsLevel) {
  const Resident r = resident();
  // Levels pushed directly raise current_level but do not count as pop-up levels, so popup_levels
  // is 1 once P is open. P takes the fifth level, the last there is.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(push_screen_level(r), 0);
  EXPECT_EQ(req("WW sel=P sub=01 top=03 bottom=20 left=10 right=60"), 0);
  EXPECT_EQ(r.i16(data::current_level), 5);
  EXPECT_EQ(req("WW sel=H sub=01 top=03 bottom=20 left=10 right=60"), 99) << "a sixth level";
  EXPECT_FALSE(window_displayed(r, 7));
  EXPECT_EQ(r.i16(state::popup_levels), 1);
  EXPECT_EQ(req("WW sel=P sub=02"), 0);
  EXPECT_EQ(r.i16(data::current_level), 4);
  // Here a level is free, so the push succeeds and it is the open that fails; the level must be
  // popped again or it would stay with no window to close it.
  EXPECT_EQ(req("WW sel=H sub=01 top=03 bottom=03 left=10 right=60"), 1) << "one row";
  EXPECT_EQ(r.i16(data::current_level), 4) << "its level went again";
  EXPECT_EQ(r.i16(state::popup_levels), 0);
}

TEST_F(WindowTest, WW7And8BracketALevelAndWCPopsOnlyThePopUpLevels) {
  EXPECT_EQ(req("WW sub=08"), 0) << "nothing to pop";
  EXPECT_EQ(req("CS row=01 col=01 text=LEVEL 0"), 0);
  EXPECT_EQ(req("WW sub=07"), 0);
  EXPECT_EQ(req("WW sub=07"), 201);
  EXPECT_EQ(text_at(0, 0, 7), "LEVEL 0") << "the pushed level shows the picture";
  EXPECT_EQ(req("WW sel=P sub=01 top=03 bottom=20 left=10 right=60"), 0);
  EXPECT_EQ(req("WW sel=H sub=01 top=05 bottom=22 left=20 right=70"), 0);
  // An ordinary window opens in the current level and adds none: the explicit level, P and H make
  // three.
  EXPECT_EQ(req("WW sel=1 sub=01 top=10 bottom=12 left=01 right=10"), 0);
  EXPECT_EQ(resident().i16(data::current_level), 3);
  EXPECT_EQ(req("WC"), 0);
  EXPECT_EQ(resident().i16(data::current_level), 1) << "the explicit level stays";
  EXPECT_EQ(req("WW sel=P sub=01 top=03 bottom=20 left=10 right=60"), 0);
  // Popping the explicit level also takes the pop-up level above it, from 2 straight to 0.
  EXPECT_EQ(req("WW sub=08"), 0);
  EXPECT_EQ(resident().i16(data::current_level), 0);
  EXPECT_EQ(resident().i16(state::explicit_level), 0);
  EXPECT_EQ(text_at(0, 0, 7), "LEVEL 0");
  EXPECT_EQ(text_at(2, 9, 2), "  ");
}

TEST_F(WindowTest, FWWithAWindowOpensItAroundTheBlockEachTime) {
  EXPECT_EQ(req("CS row=01 col=01"), 0);
  EXPECT_EQ(req("FW sel=4 row=01 block=05,10,06,0,0 lines=\"HEAD|line 2\""), 0);
  // Top, bottom, left and right, counted from 1. Two lines and two border rows from row 5 end at
  // 8; six columns and two border columns from 10 end at 17.
  EXPECT_EQ(client().p2().text(p2::top, 11), "05 08 10 17") << "the box went into the control area";
  // The second box ends above row 6, so the blanks checked there can only come from removing the
  // first one.
  EXPECT_EQ(req("FW sel=4 row=01 block=03,10,04,0,0 lines=ONE"), 0);
  EXPECT_EQ(text_at(6, 10, 6), "      ") << "the first box is gone";
  EXPECT_EQ(text_at(3, 10, 3), "ONE");
  EXPECT_EQ(req("FW sel=4 row=00"), 0);
  EXPECT_EQ(text_at(3, 10, 3), "   ");
  EXPECT_EQ(req("FW sel=4 row=00"), 0) << "nothing to remove";
  EXPECT_EQ(arena(), base_and_rest());
}

// Random opens, closes, moves and resizes over all ten windows: the arena's chain stays
// whole (blocks end to end up to the last, no two free ones side by side), one block per
// open window, and every stacked window open at the position it knows.
TEST_F(WindowTest, RandomWindowWorkKeepsTheArenaWhole) {
  // The fixed seed repeats the same run for a given build; `line` is printed with each failure to
  // name the request behind it.
  std::mt19937 rng(19);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char selectors[] = "123456789A";
  const Resident r = resident();
  for (int step = 0; step < 600; ++step) {
    const char sel = selectors[pick(0, 9)];
    char line[200];
    switch (pick(0, 9)) {
      case 0: case 1: case 2: {
        // The bottom may equal the top and the right the left, so some rectangles are refused on
        // purpose.
        const int top = pick(1, 24), left = pick(1, 79);
        std::snprintf(line, sizeof line, "WW sel=%c sub=01 top=%02d bottom=%02d left=%02d right=%02d %s %s", sel, top,
                      pick(top, 25), left, pick(left, 80), pick(0, 1) ? "title=\"A TITLE\"" : "",
                      pick(0, 3) ? "" : "noborder=1");
        break;
      }
      case 3: case 4:
        std::snprintf(line, sizeof line, "WW sel=%c sub=02", sel);
        break;
      case 5: case 6:
        std::snprintf(line, sizeof line, "WW sel=%c sub=10 dr=%s dc=%s", sel, pick(0, 1) ? "-05" : "004",
                      pick(0, 1) ? "-12" : "009");
        break;
      case 7: case 8:
        std::snprintf(line, sizeof line, "WW sel=%c sub=09 dr=%s dc=%s", sel, pick(0, 1) ? "-02" : "003",
                      pick(0, 1) ? "-07" : "011");
        break;
      default:
        // WC comes up about once in fifty steps, seldom enough for windows to pile up between; its
        // format has no use for `sel`, which printf ignores.
        std::snprintf(line, sizeof line, pick(0, 4) ? "WL sel=%c row=01 col=01 len=05 text=HELLO" : "WC", sel);
    }
    // The answer is not checked, as refusals are expected here; what counts is that a refused
    // request leaves the arena whole too.
    req(line);
    const auto blocks = arena_blocks(r);
    int total = 0, allocated = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_EQ(blocks[i].at, state::arena.at + total) << line;
      total += blocks[i].size;
      allocated += blocks[i].tag == 'A';
      // A free block may not stand before the remainder either: it has to be merged into it.
      if (i > 0) {
        ASSERT_FALSE(blocks[i].tag != 'A' && blocks[i - 1].tag == 'F') << line;
      }
    }
    ASSERT_EQ(total, 15000) << line;
    ASSERT_EQ(blocks.back().tag, 'R') << line;
    // Starts at 1 for the base screen's block, which belongs to none of the ten windows.
    int open = 1;
    for (int k = 0; k < 10; ++k) open += window(k).get(window::open) != 0;
    ASSERT_EQ(allocated, open) << line;
    // The stack is filled from position 0 without gaps, so the first 0 ends it.
    for (int p = 0; p < 16 && stacked_at(r, p); ++p) {
      const Window w(r, stacked_at(r, p));
      ASSERT_TRUE(w.get(window::open)) << line;
      ASSERT_EQ(w.get(window::stack_position), p) << line;
    }
  }
  EXPECT_EQ(req("WC"), 0);
  EXPECT_EQ(arena(), base_and_rest());
}

}  // namespace
}  // namespace qv::ksc
