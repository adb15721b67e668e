// Screen output seen on the video page: the layers, the redisplay range, literals, clears,
// scrolls, please-wait messages and text blocks, and requests whose positions or lengths
// do not fit.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/screenres/screen_fixture.h"

namespace qv::ksc {
namespace {

using testing::ScreenMachine;
using testing::ScreenTest;

// Plays short request scripts on a fresh machine and compares the video page with what each script
// should leave there. A table holds the scripts; one parameterised test runs the steps of a case
// in order, checks each status, and looks at the screen once the last step is done. Capital codes
// draw on the base screen or in a window, and lower-case ones lay text over it that RS can take
// off, so many cases send the same code both ways.
constexpr int any = -1;

struct Step {
  // Rows and columns here count from 1. For RS and SL the column field holds the last row, so "SL
  // row=03 col=05" scrolls rows 3 to 5.
  const char* line;
  // 0 unless a refusal is expected: in the table 41 stands for a position or line that does not
  // fit, 82 for a window not on the screen and 99 for a bad length, row range or sub-code.
  int status = 0;
};
// What the video page shows at (row, column), 0-based; the attribute of its first cell.
struct Look {
  // One less than in the request: text sent to row=05 col=10 is looked for at 4, 9.
  int row, col;
  // Its length sets how many cells are compared, so trailing blanks count. Bytes such as \xC9 and
  // \xCD are the box-drawing characters of the PC character set.
  const char* text;
  // The default of -1 lies outside the 0 to 255 of a real attribute, so it can mean that the
  // colour is not checked.
  int attribute = any;
};
struct Case {
  // Also the source of the test's name, so two cases must differ in more than spaces, punctuation
  // or the capitals that start words.
  const char* name;
  std::vector<Step> steps;
  // Checked after the last step, so a state in between needs a case of its own. An empty list
  // leaves just the statuses to check.
  std::vector<Look> looks;
};
// A case shows as its name in test listings.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A few cases traced: tcol=00030 is attribute 0x1E and 00254 is 0xFE. Six letters from column 78
// leave ABC in cells 77 to 79 and nothing on the next row. Scrolling A, B, C in rows 3 to 5 up by
// two puts C in row 3, a blank in row 4 and the new D in row 5. A framed FW box of width 6 is 8
// cells wide, so junctions 1 and 8 fall on its corners, while junction 4 puts a tee in the fourth
// cell.
const Case cases[] = {
    {"a lower-case literal covers a capital one and RS uncovers it",
     {{"CS row=01 col=01"}, {"DL row=05 col=10 len=05 text=ABCDE"}, {"dl row=05 col=10 len=03 tcol=00030 text=xyz"}},
     {{4, 9, "xyzDE", 0x1E}, {4, 12, "DE", 0x0B}}},
    {"RS over the row",
     {{"CS row=01 col=01"}, {"DL row=05 col=10 len=05 text=ABCDE"}, {"dl row=05 col=10 len=03 text=xyz"},
      {"RS row=05 col=05"}},
     {{4, 9, "ABCDE", 0x0B}}},
    {"a lower-case clear hides the base screen until RS 01-25",
     {{"CS row=01 col=01"}, {"DL row=03 col=01 len=04 text=BASE"}, {"cs row=01 col=01"}},
     {{2, 0, "    "}}},
    {"RS 01-25 after a lower-case clear",
     {{"CS row=01 col=01"}, {"DL row=03 col=01 len=04 text=BASE"}, {"cs row=01 col=01"}, {"RS row=01 col=25"}},
     {{2, 0, "BASE"}}},
    {"a lower-case literal is cut at column 80",
     {{"CS row=01 col=01"}, {"dl row=05 col=78 len=06 text=ABCDEF"}},
     {{4, 77, "ABC"}, {5, 0, "   "}}},
    {"a window opened over overlay text hides it for good",
     {{"CS row=01 col=01"}, {"dl row=05 col=05 len=04 text=OVER"},
      {"WW sel=1 sub=01 top=03 bottom=08 left=02 right=20"}, {"WW sel=1 sub=02"}},
     {{4, 4, "    "}}},
    {"colours: 99999 and 00255 are the class's default, 254 an attribute",
     {{"CS row=01 col=01"}, {"DL row=02 col=01 len=01 tcol=99999 text=a"}, {"DL row=02 col=02 len=01 tcol=00254 text=b"},
      {"DL row=02 col=03 len=01 tcol=00255 text=c"}, {"DL row=02 col=04 len=01 tcol=00031 text=d"}},
     {{1, 0, "a", 0x0B}, {1, 1, "b", 0xFE}, {1, 2, "c", 0x0B}, {1, 3, "d", 0x1F}}},
    {"a redisplay of several rows draws the windows in each of them",
     {{"CS row=01 col=01"}, {"WW sel=1 sub=01 top=03 bottom=08 left=05 right=20 redisplay=0"},
      {"WW sel=Q sub=04 from=0160 to=0560"}},
     {{2, 4, "\xC9\xCD", 0x09}, {6, 4, "\xBA ", 0x09}, {7, 4, "  "}}},
    {"SL with no lines down clears the rows and writes the first",
     {{"CS row=01 col=01"}, {"DL row=06 col=01 len=04 text=KEEP"}, {"DL row=05 col=01 len=04 text=GONE"},
      {"SL sel=D row=03 col=05 len=00 text=NEW LINE"}},
     {{2, 0, "NEW LINE", 0x1E}, {4, 0, "    "}, {5, 0, "KEEP"}}},
    {"SL with no lines up writes the last",
     {{"CS row=01 col=01"}, {"DL row=03 col=01 len=04 text=GONE"}, {"SL row=03 col=05 len=00 text=NEW LINE"}},
     {{2, 0, "    "}, {4, 0, "NEW LINE"}}},
    {"SL scrolls up by two",
     {{"CS row=01 col=01"}, {"DL row=03 col=01 len=01 text=A"}, {"DL row=04 col=01 len=01 text=B"},
      {"DL row=05 col=01 len=01 text=C"}, {"SL row=03 col=05 len=02 text=D"}},
     {{2, 0, "C"}, {3, 0, " "}, {4, 0, "D"}}},
    {"SL scrolls down by one",
     {{"CS row=01 col=01"}, {"DL row=03 col=01 len=01 text=A"}, {"DL row=04 col=01 len=01 text=B"},
      {"SL sel=d row=03 col=05 len=01 text=Z"}},
     {{2, 0, "Z"}, {3, 0, "A"}, {4, 0, "B"}}},
    {"SL refuses rows outside 1-25, reversed, or more lines than rows",
     {{"SL row=00 col=05 len=01", 99}, {"SL row=03 col=26 len=01", 99}, {"SL row=05 col=03 len=01", 99},
      {"SL row=03 col=05 len=04", 99}, {"SL row=03 col=05 len=ab", 99}},
     {}},
    {"DW 3 leaves the rest of line 24 blank",
     {{"CS row=01 col=01"}, {"DL row=24 col=01 len=40 text=XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"}, {"DW sub=30"}},
     {{23, 0, "Please wait ...                         ", 0x0C}, {23, 15, " ", 0x0B}}},
    {"DW 1 clears, shows the heading and the message",
     {{"DL row=20 col=01 len=03 text=OLD"}, {"DW sub=10 text=HEADING"}, {"DW sub=40", 99}},
     {{0, 0, "HEADING"}, {11, 22, "Processing occurring ... please wait"}, {19, 0, "   "}}},
    {"CS with a heading from the first cell, and a clear from a later one",
     {{"CS row=01 col=01 text=TOP LINE"}, {"DL row=03 col=01 len=06 text=ABCDEF"}, {"CS row=03 col=04"}},
     {{0, 0, "TOP LINE"}, {2, 0, "ABC   "}}},
    {"CF and CL blank cells; a lower-case CL covers the row's end",
     {{"CS row=01 col=01"}, {"DL row=02 col=01 len=10 text=0123456789"}, {"CF row=02 col=03 len=02"},
      {"DL row=03 col=01 len=10 text=0123456789"}, {"cl row=03 col=06"}},
     {{1, 0, "01  456789"}, {2, 0, "01234     "}}},
    {"FW on the base screen shows its lines, highlighting the first, and takes them away",
     {{"CS row=01 col=01"}, {"FW row=01 block=05,10,06,0,0 lines=\"HEAD|line 2\""}},
     {{4, 9, "HEAD  ", 0x4E}, {5, 9, "line 2", 0x1E}}},
    {"FW on the base screen says when a line does not fit",
     {{"CS row=01 col=01"}, {"FW row=01 block=25,01,04,0,0 lines=\"ONE|TWO\"", 41}},
     {{24, 0, "ONE "}}},
    {"FW removal blanks exactly the rows it showed",
     {{"CS row=01 col=01"}, {"DL row=04 col=10 len=06 text=ABOVE."}, {"DL row=07 col=10 len=06 text=BELOW."},
      {"FW row=01 block=05,10,06,0,0 lines=\"HEAD|line 2\""}, {"FW row=00 block=05,10,06,0,0 lines=\"HEAD|line 2\""}},
     {{3, 9, "ABOVE."}, {4, 9, "      "}, {5, 9, "      "}, {6, 9, "BELOW."}}},
    {"FW junctions 1 and w + 2 mark the corners of the box's top border, others a tee",
     {{"CS row=01 col=01"}, {"FW sel=4 row=01 block=05,10,06,1,8 lines=\"HEAD|line 2\""},
      {"FW sel=5 row=01 block=12,10,06,4,0 lines=X"}},
     {{4, 9, "\xC3\xCD\xCD\xCD\xCD\xCD\xCD\xB4", 0x03}, {5, 10, "HEAD  ", 0x4E}, {11, 9, "\xC9\xCD\xCD\xC1\xCD"}}},
    {"positions before the screen or window start are refused",
     {{"DL row=00 col=05 len=02 text=AB", 41}, {"dl row=05 col=00 len=02 text=AB", 41},
      {"dl row=05 col=81 len=02 text=AB", 41}, {"DL row=26 col=05 len=02 text=AB", 41},
      {"CS row=00 col=01", 41}, {"cs row=01 col=ab", 41},
      {"WW sel=1 sub=01 top=03 bottom=08 left=02 right=20"}, {"CS sel=1 row=00 col=01", 41},
      {"CS sel=1 row=01 col=01"}, {"DL sel=1 row=07 col=01 len=02 text=AB", 41}},
     {}},
    {"lengths beyond the work line are refused",
     {{"DL row=01 col=01 len=81 text=A", 99}, {"DL row=01 col=01 len=ab text=A", 99},
      {"CF row=01 col=01 len=81", 99}, {"CL row=01 col=ab", 99}, {"FW row=01 block=01,01,81,0,0 lines=A", 99}},
     {}},
    {"a named window that is not on the screen",
     {{"CS sel=1 row=01 col=01", 82}, {"CF sel=2 row=01 col=01 len=01", 82}, {"CL sel=3 row=01 col=01", 82},
      {"DL sel=4 row=01 col=01 len=01 text=A", 82}, {"WL sel=5 row=01 col=01 len=01 text=A", 82},
      {"DF sel=6 row=01 col=01 len=01", 82}},
     {}},
};

// Takes its parameter from gtest and therefore creates the machine in the test body.
class OutputCase : public ::testing::TestWithParam<Case> {};

TEST_P(OutputCase, ShowsOnTheVideoPage) {
  // A new machine for each case: windows, overlays and text of one script cannot show up in
  // another, and the cases can run in any order.
  ScreenMachine s;
  ASSERT_TRUE(s.installed);
  // EXPECT lets the script go on after a wrong status, so a failure lists every step that went
  // wrong.
  for (const Step& step : GetParam().steps) EXPECT_EQ(s.req(step.line), step.status) << step.line;
  for (const Look& look : GetParam().looks) {
    EXPECT_EQ(s.text_at(look.row, look.col, static_cast<int>(std::string_view(look.text).size())), look.text)
        << look.row << "," << look.col;
    if (look.attribute != any) {
      // Looks at the first cell alone. A change of colour inside a text needs a second look, as
      // for the xyz and DE of the first case.
      EXPECT_EQ(s.cell(look.row, look.col).attr, look.attribute) << look.row << "," << look.col;
    }
  }
}

// gtest takes letters, digits and underscores in a test name, so the case's sentence is run
// together with a capital at each word: "SL scrolls up by two" becomes SLScrollsUpByTwo.
INSTANTIATE_TEST_SUITE_P(Requests, OutputCase, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           bool up = true;
                           for (char c : std::string_view(info.param.name)) {
                             // The cast matters because isalnum and toupper are undefined for
                             // negative values, which a plain char can hold.
                             if (std::isalnum(static_cast<unsigned char>(c))) {
                               name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                               up = false;
                             } else {
                               // Several separators in a row make one break, and a digit uses up
                               // the capital like a letter does: "RS 01-25 after" gives
                               // RS0125After.
                               up = true;
                             }
                           }
                           return name;
                         });

}  // namespace
}  // namespace qv::ksc
