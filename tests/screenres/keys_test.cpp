// Keys: key words to key codes, and what the requests that read keys give back for the keys
// typed, with and without their key options.
#include <gtest/gtest.h>

#include "screenres/field_entry.h"
#include "screenres/keys.h"
#include "tests/screenres/entry_fixture.h"

namespace qv::ksc {
namespace {

using testing::EntryTest;

// Checks keys at two levels: the bare conversion of a key word to a key code, then whole requests
// with scripted typing. The second level works from a table whose rows hold a request as text, the
// keys to type and what the client should get back. The fixture's run plays a row and returns an
// outcome, and one loop compares the two, leaving out what the row marks as not looked at.
TEST(KscKeys, KeyWordsBecomeKeyCodes) {
  // Keys without a character, with 00h or E0h in the low byte, come out as scan code + 114: 3B00h
  // gives 59 + 114 = 173, and 4B00h and 4BE0h both give 75 + 114 = 189. The edges are 0Eh, which
  // gives 128, and 84h, which gives 246; their neighbours 0Dh and 85h give 0. A key with a
  // character gives that character's code, as 1E61h gives 97.
  const std::pair<std::uint16_t, int> cases[] = {
      {0x0E00, 128}, {0x8200, 244}, {0x8300, 245}, {0x3B00, 173}, {0x4BE0, 189}, {0x4B00, 189}, {0x1C0D, 13},
      {0x1E61, 97},  {0x0082, 0},   {0x00FF, 0},   {0x35E0, 0x35 + 114},        {0x8400, 246}, {0x8500, 0},
      {0x0D00, 0},   {0x0000, 0},   {0x537F, 127}};
  for (auto [word, code] : cases) EXPECT_EQ(normalise_key(word), code) << std::hex << word;
}

// Seventeen digits and a sign. The last five digits are decimals, so a typed 5 reads
// 00000000000500000+.
constexpr const char* cleared = "00000000000000000+";
// This message waits for Enter, which is why the rows that expect it type {Enter} after the key
// that ended the entry.
constexpr const char* not_processed = "Not processed Press ENTER to continue";

// A request is its two-letter name followed by name=value fields. In the key strings, named keys
// stand in braces and other characters are typed as they are.
struct KeyCase {
  const char* request;
  const char* keys;
  const char* reply;
  // An empty string differs from nullptr: it demands that the field comes back empty.
  const char* alpha;    // nullptr: not looked at
  const char* numeric;  // with the sign; nullptr: not looked at
  // A blank is compared like a letter, so ' ' demands a blank answer.
  char answer;          // 0: not looked at
  int beeps;
  // The messages in order, joined by |. An empty string demands that there were none; neither this
  // field nor the beeps can be left unchecked.
  const char* messages;
  const char* ahead = "";  // typed before the request starts
};

// A text field of four places on the base screen, whose value was "ORIG".
#define FIELD "IN row=05 col=10 len=04 type=A alpha=ORIG"

// Alpha shows whether a key keeps the typing: after ab, {Down} returns AB but {F4} the old ORIG,
// and {Up} returns AB just with keys=L. A full field refuses the fifth character of abcde with a
// beep, while in insert mode the last one drops out, so x before abcd gives XABC. For IK the code
// is the whole-number part of numeric: q gives 113. With ik=U a typed a comes back as A, yet its
// code stays 97.
const KeyCase key_cases[] = {
    // IN without key options: Enter accepts, Esc and Tab only beep, F4 and F8 end, Up ends
    // and Down validates; typing and editing.
    {FIELD, "ab{Enter}", "00", "AB", nullptr, 0, 0, ""},
    {FIELD, "ab{Esc}{Enter}", "00", "AB", nullptr, 0, 1, ""},
    {FIELD, "ab{Tab}{Enter}", "00", "AB", nullptr, 0, 1, ""},
    {FIELD, "ab{F4}", "21", "ORIG", nullptr, 0, 0, ""},
    {FIELD, "ab{F8}", "08", "ORIG", nullptr, 0, 0, ""},
    {FIELD, "ab{Up}", "16", "ORIG", nullptr, 0, 0, ""},
    {FIELD, "ab{Down}", "17", "AB", nullptr, 0, 0, ""},
    {FIELD, "ab{PrtSc}", "20", "ORIG", nullptr, 0, 0, ""},
    {FIELD, "ab{AltTap}{Enter}", "00", "AB", nullptr, 0, 1, ""},
    {FIELD, "ab{F9}{Enter}{Enter}", "00", "AB", nullptr, 0, 1, "Vistell not available Press ENTER to continue"},
    {FIELD, "abcde{Enter}", "00", "ABCD", nullptr, 0, 1, ""},
    {FIELD, "abcd{Left}{Left}{Left}{Left}{Ins}x{Enter}", "00", "XABC", nullptr, 0, 0, ""},
    {FIELD, "{Backspace}ab{Enter}", "00", "AB", nullptr, 0, 0, ""},
    {FIELD, "ab{Right}{Right}c{Enter}", "00", "ABC", nullptr, 0, 0, ""},
    {FIELD, "abc{Left}{Backspace}{Enter}", "00", "AC", nullptr, 0, 0, ""},
    {FIELD, "abc{Left}{Left}{Del}{Enter}", "00", "AC", nullptr, 0, 0, ""},
    {FIELD, "abc{CtrlU}xy{Enter}", "00", "XY", nullptr, 0, 0, ""},
    {FIELD, "abc{Left}{Left}{CtrlZ}{Enter}", "00", "A", nullptr, 0, 0, ""},
    {FIELD, "abc{Left}{CtrlEnter}", "00", "AB", nullptr, 0, 0, ""},
    {FIELD " opt=I", "abc{Enter}", "00", "ABC", nullptr, 0, 0, ""},
    {"IN row=05 col=10 len=04 type=L", "abC{Enter}", "00", "abC", nullptr, 0, 0, ""},
    {"IN row=05 col=10 len=01 type=Q", "x{Enter}y{Enter}", "00", nullptr, nullptr, 'Y', 0, ""},
    {"IN row=05 col=10 len=07 type=2 opt=-", "5-{Enter}", "00", nullptr, "00000000000500000-", 0, 0, ""},
    // IN's key options.
    {FIELD " keys=A", "ab{Esc}{Enter}", "18", "", cleared, 'N', 1, not_processed},
    {FIELD " keys=A", "ab{Tab}{Enter}", "18", "", cleared, 'N', 1, not_processed},
    {FIELD " keys=B", "ab{Esc}", "18", "", cleared, 'N', 0, ""},
    {FIELD " keys=B", "ab{Tab}", "18", "", cleared, 'N', 0, ""},
    {FIELD " keys=E", "ab{Esc}", "09", "", cleared, 'N', 0, ""},
    {FIELD " keys=E", "ab{Tab}", "09", "", cleared, 'N', 0, ""},
    {FIELD " keys=e", "ab{Esc}", "09", "", cleared, 'N', 0, ""},
    {FIELD " keys=e", "ab{Tab}", "09", "", cleared, 'N', 0, ""},
    {FIELD " keys=X", "ab{Esc}", "18", "", cleared, 'N', 0, ""},
    {FIELD " keys=X", "ab{Tab}", "09", "", cleared, 'N', 0, ""},
    {FIELD " keys=X", "ab{F10}", "12", "ORIG", nullptr, 0, 0, ""},
    {FIELD " keys=L", "ab{Up}", "16", "AB", nullptr, 0, 0, ""},
    {FIELD " keys=5", "ab{F5}", "05", "ORIG", nullptr, 0, 0, ""},
    {FIELD " keys=D", "ab{F1}", "01", "ORIG", nullptr, 0, 0, ""},
    // IK: one key, its reply and its client code in bytes 183-185.
    {"IK ik=N", "", "00", "", cleared, 0, 0, ""},
    {"IK ik=N", "", "99", "q", "00000000011300000+", 0, 0, "", "q"},
    {"IK", "{Backspace}", "13", "", "00000000000800000+", 0, 0, ""},
    {"IK", "{Left}", "10", "", "00000000014400000+", 0, 0, ""},
    {"IK", "{F1}", "01", "", "00000000013100000+", 0, 0, ""},
    {"IK ik=U", "a", "99", "A", "00000000009700000+", 0, 0, ""},
    {"IK", "{AltTap}", "12", "", "00000000025200000+", 0, 0, ""},
    {"IK", "{PrtSc}", "20", "", "00000000012800000+", 0, 0, ""},
    // DI: a key if one waits.
    {"DI", "", "99", "", nullptr, 0, 0, ""},
    {"DI", "", "99", "5", nullptr, 0, 0, "", "5"},
    {"DI", "", "99", "", nullptr, 0, 1, "", "{Cp437}"},
    {"DI", "", "10", "", nullptr, 0, 0, "", "{Left}"},
    {"DI", "", "13", "", nullptr, 0, 0, "", "{Del}"},
    {"DI", "", "21", "", nullptr, 0, 0, "", "{F4}"},
    // CQ and RU: the answer on the message line.
    {"CQ sel=Y", "{Enter}", "00", nullptr, nullptr, 'Y', 0, "Any change ? Y"},
    {"CQ sel=Y", "x{Enter}{Enter}", "00", nullptr, nullptr, 'Y', 0, "Any change ? Y|Any change ? x|Any change ? Y"},
    {"CQ sel=N", "{Esc}y{Enter}", "00", nullptr, nullptr, 'Y', 1, "Any change ? N|Any change ? y"},
    {"CQ sel=Y", "{F4}", "21", nullptr, nullptr, ' ', 0, "Any change ? Y"},
    {"RU", "y{Enter}", "00", nullptr, nullptr, 'Y', 0, "Are you sure ?|Are you sure ? y"},
    {"RU num=Z", "", "  ", nullptr, nullptr, ' ', 0, ""},
    // CN: a field number within its bounds; 0 is always taken.
    {"CN low=001 high=010", "5{Enter}", "00", nullptr, "00000000000500000+", 0, 0,
     "Field number to change ? ___|Field number to change ? 5__"},
    {"CN low=001 high=010", "11{Enter}0{Enter}", "00", nullptr, cleared, 0, 0,
     "Field number to change ? ___|Field number to change ? 1__|Field number to change ? 11_|"
     "Field number to change ? ___|Field number to change ? 0__"},
    {"CN low=001 high=010", "a{Enter}{Enter}1.5{Enter}{Enter}3{Enter}", "00", nullptr, "00000000000300000+", 0, 2,
     "Field number to change ? ___|Field number to change ? a__|Entry must be numeric Press ENTER to continue|"
     "Field number to change ? ___|Field number to change ? 1__|Field number to change ? 1._|"
     "Field number to change ? 1.5|Enter in format 999 Press ENTER to continue|Field number to change ? ___|"
     "Field number to change ? 3__"},
    {"CN low=001 high=010", "{Esc}{Enter}", "18", "", cleared, 'N', 1, "Field number to change ? ___|Not processed Press ENTER to continue"},
    // DM and DX: a message that waits for an allowed key.
    {"DM text=Saved", "{Enter}", "00", nullptr, nullptr, 0, 1, "Saved Press ENTER or F8"},
    {"DM text=Saved", "a{AltX}{F10}{AltTap}{Alt1}{Esc}{F8}", "08", nullptr, nullptr, 0, 7, "Saved Press ENTER or F8"},
    {"DX text=Saved", "{F8}{Enter}", "00", nullptr, nullptr, 0, 2, "Saved Press ENTER"},
    {"DM dmkey=A text=Saved", "{Esc}", "18", nullptr, nullptr, 0, 1, "Saved Press ENTER or F8"},
    {"DM num=Z text=Saved", "", "  ", nullptr, nullptr, 0, 0, ""},
};

#undef FIELD

TEST_F(EntryTest, KeysEndWaitsAsTheRequestAndItsKeyOptionsSay) {
  for (const KeyCase& c : key_cases) {
    SCOPED_TRACE(std::string(c.request) + " | " + c.keys);
    // Keys in ahead are already waiting when the request starts. The DI rows depend on this, as
    // they type nothing later.
    const testing::Outcome o = run(c.request, c.keys, c.ahead);
    // The status stays 0 for replies such as 09, 18 or 99 too: how an entry ended is told by the
    // reply alone.
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.reply, c.reply);
    if (c.alpha) {
      EXPECT_EQ(o.alpha, c.alpha);
    }
    if (c.numeric) {
      EXPECT_EQ(o.numeric, c.numeric);
    }
    if (c.answer) {
      EXPECT_EQ(o.answer, c.answer);
    }
    EXPECT_EQ(o.beeps, c.beeps);
    EXPECT_EQ(o.messages, c.messages);
    // Catches a request that ends too early: in x{Enter}y{Enter} for type Q, accepting the x would
    // leave y{Enter} unread.
    EXPECT_TRUE(input().done()) << "keys left over";
  }
}

}  // namespace
}  // namespace qv::ksc
