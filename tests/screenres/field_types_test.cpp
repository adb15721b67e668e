// Field types: values entered and checked (with the options /ED and /EN), and values shown
// formatted; fields no screen can hold.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "tests/screenres/entry_fixture.h"

namespace qv::ksc {
namespace {

using testing::EntryMachine;

// One resident per set of options.
class FieldTypes : public ::testing::Test {
 protected:
  EntryMachine& with(const std::string& options) {
    // The lookup puts in a null pointer for options not seen before, and the machine is built
    // then. Later cases with the same options get the same machine, with whatever earlier requests
    // left on its screen and in its blocks. The map belongs to the fixture, so nothing passes from
    // one test to the next.
    auto& k = machines_[options];
    if (!k) {
      k = std::make_unique<EntryMachine>(options);
      EXPECT_TRUE(k->installed) << options;
    }
    return *k;
  }
  std::map<std::string, std::unique_ptr<EntryMachine>> machines_;
};

// A numeric value is 17 digits, 12 before the implied decimal point and 5 after it, and then the
// sign: 12345.67 is 00000001234567000+.
constexpr const char* zero = "00000000000000000+";

struct EntryCase {
  const char* options;
  const char* request;  // at row 5, column 10
  // Refused entries end in {Enter}{Enter}{F4}: the first Enter offers the value, the second
  // answers the message, and F4 leaves the field that is still waiting. With the second Enter
  // missing, F4 would meet the message instead of the field.
  const char* keys;
  // A date is stored as yymmdd in the integer digits, whatever order it was typed in: 123199, or
  // 311299 with /ED, both give 991231 and then five zero decimals.
  const char* numeric;  // with the sign; nullptr: not looked at
  const char* messages;
  // Compared after squeezing, so the blanks in front are gone too.
  const char* shown;    // the field afterwards, without trailing blanks
};

// Year 00 counts as a leap year, so 022900 passes and 022997 does not. The first pair may lack its
// leading zero: 10592 is read as 01 05 92. For type M, 13129 becomes day 1 of month 31 and is
// refused. The length counts digits, not separators: 12345.67 fills len=07 and shows in nine
// cells. A value preset with opt=E is checked on Enter as well: a negative one needs opt=-, and
// 1234567 in a field of five digits gives zero without a message.
const EntryCase entry_cases[] = {
    // Dates: mmddyy, ddmmyy with /ED and for type M; leap years; empty dates.
    {"", "IN row=05 col=10 type=D", "123199{Enter}", "00000099123100000+", "", "12/31/99"},
    {"", "IN row=05 col=10 type=D", "10592{Enter}", "00000092010500000+", "", "1/05/92"},
    {"/ED", "IN row=05 col=10 type=D", "311299{Enter}", "00000099123100000+", "", "31/12/99"},
    {"", "IN row=05 col=10 type=M", "311299{Enter}", "00000099123100000+", "", "31.12.99"},
    {"", "IN row=05 col=10 type=D", "022996{Enter}", "00000096022900000+", "", "2/29/96"},
    {"", "IN row=05 col=10 type=D", "022900{Enter}", "00000000022900000+", "", "2/29/00"},
    {"", "IN row=05 col=10 type=D", "022997{Enter}{Enter}{F4}", nullptr,
     "Enter in format mmddyy Press ENTER to continue", ""},
    {"/ED", "IN row=05 col=10 type=D", "310299{Enter}{Enter}{F4}", nullptr,
     "Enter in format ddmmyy Press ENTER to continue", ""},
    {"", "IN row=05 col=10 type=M", "13129{Enter}{Enter}{F4}", nullptr,
     "Enter in format ddmmyy Press ENTER to continue", ""},
    {"", "IN row=05 col=10 type=D", "1231{Enter}{Enter}{F4}", nullptr,
     "Enter in format mmddyy Press ENTER to continue", ""},
    {"", "IN row=05 col=10 type=D", "000000{Enter}", zero, "", ""},
    {"", "IN row=05 col=10 type=D", "{Enter}", zero, "", ""},
    {"", "IN row=05 col=10 type=D opt=D date=920105", "{Enter}", "00000092010500000+", "", "1/05/92"},
    {"/ED", "IN row=05 col=10 type=D opt=D date=920105", "{Enter}", "00000092010500000+", "", "5/01/92"},
    {"", "IN row=05 col=10 type=D opt=E num=00000099123100000", "{Enter}", "00000099123100000+", "", "12/31/99"},
    // Numbers: a type "2" field of length 7 has 5 integer digits.
    {"", "IN row=05 col=10 len=07 type=2", "12345.67{Enter}", "00000001234567000+", "", "12,345.67"},
    {"", "IN row=05 col=10 len=07 type=2", "2.5{Enter}", "00000000000250000+", "", "2.50"},
    {"", "IN row=05 col=10 len=07 type=2", ".5{Enter}", "00000000000050000+", "", ".50"},
    {"", "IN row=05 col=10 len=07 type=2", "123456{Enter}{Enter}{F4}", zero,
     "Enter in format 99999.99 Press ENTER to continue", ""},
    {"", "IN row=05 col=10 len=07 type=2 opt=-", "123456{Enter}{Enter}{F4}", zero,
     "Enter in format 99999.99- Press ENTER to continue", ""},
    {"", "IN row=05 col=10 len=07 type=2", "1.2.3{Enter}{Enter}{F4}", zero,
     "Enter in format 99999.99 Press ENTER to continue", ""},
    {"", "IN row=05 col=10 len=07 type=2", "12a{Enter}{Enter}{F4}", zero, "Entry must be numeric Press ENTER to continue", ""},
    {"", "IN row=05 col=10 len=07 type=2", "-5{Enter}{Enter}{F4}", zero, "Entry must be positive Press ENTER to continue", ""},
    {"", "IN row=05 col=10 len=07 type=2", "5-5{Enter}{Enter}{F4}", zero,
     "Enter in format 99999.99 Press ENTER to continue", ""},
    {"", "IN row=05 col=10 len=07 type=2 opt=-", "5-{Enter}", "00000000000500000-", "", "5.00-"},
    {"", "IN row=05 col=10 len=07 type=2 opt=-", "-5{Enter}", "00000000000500000-", "", "5.00-"},
    {"/EN", "IN row=05 col=10 len=07 type=2", "2,5{Enter}", "00000000000250000+", "", "2,50"},
    {"/EN", "IN row=05 col=10 len=07 type=N", "1234567{Enter}", "00000123456700000+", "", "1.234.567"},
    {"", "IN row=05 col=10 len=07 type=N opt=E num=00000123456700000", "{Enter}", "00000123456700000+", "", "1,234,567"},
    {"", "IN row=05 col=10 len=07 type=2 opt=E num=00000000000250000 sign=-", "{Enter}{Enter}{F4}", nullptr,
     "Entry must be positive Press ENTER to continue", ""},
    {"", "IN row=05 col=10 len=05 type=N opt=E num=00000123456700000", "{Enter}", zero, "", ""},
    {"", "IN row=05 col=10 len=05 type=c", "2{Enter}", "00000000000200000+", "", "2"},
    // Text and yes/no answers.
    {"", "IN row=05 col=10 len=08 type=A opt=E alpha=Hello", "{Enter}", nullptr, "", "HELLO"},
    {"", "IN row=05 col=10 len=01 type=Q opt=N", "{Enter}", nullptr, "", "N"},
};

TEST_F(FieldTypes, EnteredValuesAreCheckedStoredAndShown) {
  for (const EntryCase& c : entry_cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.request + " | " + c.keys);
    EntryMachine& k = with(c.options);
    // Cases with the same options share a machine, so the screen is cleared first; otherwise a
    // field left by the case before could pass for this one.
    EXPECT_EQ(k.req("CS row=01 col=01"), 0);
    const testing::Outcome o = k.run(c.request, c.keys);
    EXPECT_EQ(o.status, 0);
    if (c.numeric) {
      EXPECT_EQ(o.numeric, c.numeric);
    }
    EXPECT_EQ(o.messages, c.messages);
    // Requests count rows and columns from 1 and text_at from 0, so row 5, column 10 is (4, 9).
    // Twenty cells are more than the longest expected value, which lets stray characters after it
    // show up.
    EXPECT_EQ(testing::squeezed(k.text_at(4, 9, 20)), c.shown);
  }
}

TEST_F(FieldTypes, TextAndAnswersAreStoredByType) {
  EntryMachine& k = with("");
  EXPECT_EQ(k.run("IN row=05 col=10 len=08 type=A", "abc{Enter}").alpha, "ABC");
  // Outcome::alpha has lost its trailing blanks, so the padding to the full 80 characters is
  // checked on the client's block itself.
  EXPECT_EQ(k.client().alpha_value(), "ABC" + std::string(77, ' '));
  EXPECT_EQ(k.run("IN row=05 col=10 len=08 type=L", "abc{Enter}").alpha, "abc");
  EXPECT_EQ(k.run("IN row=05 col=10 len=01 type=Q", "y{Enter}").answer, 'Y');
  // The answer is preset to ? to show that a refused x never reaches the client's block. No
  // message waits here, so a single Enter comes before F4.
  const testing::Outcome refused = k.run("IN row=05 col=10 len=01 type=Q ans=?", "x{Enter}{F4}");
  EXPECT_EQ(refused.answer, '?');
  EXPECT_EQ(refused.messages, "") << "refused without a message";
}

struct DisplayCase {
  const char* options;
  const char* request;  // at row 3, column 5
  // Trailing blanks count here: they are the part of the display area that the value leaves empty.
  const char* shown;    // the cells of the display area
};

// Decimals past the second are blanked when they are zero: 2.50000 in type 3 shows as 2.50 and two
// blanks. Zero itself is blank in type N but 0 in types a and #. A number too long for its length
// is still shown whole, as 1,234,567 with len=02, while text is cut, as abcdefg to abcde with
// len=05.
const DisplayCase display_cases[] = {
    {"", "DF len=07 type=N num=00000123456700000", "1,234,567"},
    {"", "DF len=07 type=* num=00000123456700000", "1234567"},
    {"/EN", "DF len=07 type=N num=00000123456700000", "1.234.567"},
    {"", "DF len=05 type=3 num=00000000000250000", "2.50  "},
    {"", "DF len=06 type=5 num=00000000000112000", "1.12   "},
    {"", "DF len=05 type=c num=00000000000200000", "2     "},
    {"", "DF len=05 type=a num=00000000000000000", "0      "},
    {"", "DF len=05 type=# num=00000000000000000", "0     "},
    {"", "DF len=05 type=N num=00000000000000000", "      "},
    {"", "DF len=05 type=2 num=00000000000050000", ".50   "},
    {"/EN", "DF len=05 type=2 num=00000000000250000", "2,50  "},
    {"", "DF len=07 type=2 num=00000001234567000 sign=-", "12,345.67-"},
    {"", "DF len=02 type=N num=00000123456700000", "1,234,567"},
    {"", "DF type=D num=00000099123100000", "12/31/99"},
    {"", "DF type=D num=00000092010500000", "1/05/92 "},
    {"/ED", "DF type=D num=00000099123100000", "31/12/99"},
    {"", "DF type=M num=00000099123100000", "31.12.99"},
    {"", "DF type=M num=00000092010500000", "5.01.92 "},
    {"", "DF type=D num=00000000000000000", "        "},
    {"", "DF len=05 type=A alpha=abcdefg", "abcde"},
    {"", "DF type=Q ans=Y", "Y"},
};

TEST_F(FieldTypes, ValuesAreShownFormattedByType) {
  for (const DisplayCase& c : display_cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.request);
    EntryMachine& k = with(c.options);
    EXPECT_EQ(k.req("CS row=01 col=01 text=\"\""), 0);
    const std::string shown = c.shown;
    // The colour is given in decimal: 00031 is the attribute 0x1F looked for below.
    EXPECT_EQ(k.req(std::string(c.request) + " row=03 col=05 tcol=00031"), 0);
    EXPECT_EQ(k.text_at(2, 4, static_cast<int>(shown.size()) + 1), shown + " ") << "and not a cell more";
    EXPECT_EQ(k.cell(2, 4).attr, 0x1F);
  }
  EntryMachine& k = with("");
  EXPECT_EQ(k.req("DF row=03 col=05 len=05 type=X"), 99) << "a type not in the table";
}

TEST_F(FieldTypes, FieldsNoScreenCanHoldAreRefusedBeforeAnythingIsDrawn) {
  EntryMachine& k = with("");
  EXPECT_EQ(k.req("CS row=01 col=01 text=HEADING"), 0);
  // Taken with the heading already on the screen, so that a refused request that erased something
  // would be noticed as well as one that drew.
  const std::vector<std::uint8_t> before = k.video_bytes();
  // Types N and * have no decimals, so len=13 asks for 13 integer digits where a value holds 12;
  // len=18 in type 5 leaves 13 as well, after its 5 decimals. Text stops at 80 characters, and a
  // length that is not a number is refused too.
  const char* refused[] = {
      "IN row=05 col=10 len=13 type=N",   "IN row=05 col=10 len=18 type=5",   "DF row=05 col=10 len=13 type=*",
      "IN row=05 col=10 len=81 type=A",   "DF row=05 col=10 len=99 type=L",   "IN row=05 col=10 len=ab type=A",
      "RL row=05 col=10 len=81",
  };
  for (const char* line : refused) {
    EXPECT_EQ(k.req(line), 99) << line;
    EXPECT_EQ(k.video_bytes(), before) << line;
  }
  // These two sit exactly on the limits: 17 digits are the whole of a numeric value, and 80
  // characters from column 1 fill the row.
  EXPECT_EQ(k.run("IN row=05 col=10 len=17 type=5", "1{Enter}").status, 0) << "12 integer digits and 5 decimals fit";
  EXPECT_EQ(k.run("IN row=01 col=01 len=80 type=L", "x{Enter}").status, 0);
}

}  // namespace
}  // namespace qv::ksc
