// Field entry in windows, the message-line requests' screens, RL, KS and DI's speed, and a
// request that a program woken by the idle interrupt issues while a field waits for a key.
#include <gtest/gtest.h>

#include "screenres/window_record.h"
#include "tests/screenres/entry_fixture.h"

namespace qv::ksc {
namespace {

using testing::EntryTest;

constexpr const char* window1 = "WW sel=1 sub=01 top=05 bottom=12 left=10 right=50";

TEST_F(EntryTest, AFieldInAWindowIsEnteredThereAndGivesTheWindowsPlaceBack) {
  EXPECT_EQ(run("IN sel=1 row=02 col=03 len=08 type=L", "").status, 82) << "window 1 is not on the screen";
  ASSERT_EQ(req(window1), 0);
  testing::Outcome o = run("IN sel=1 row=02 col=03 len=08 type=L top=99 bottom=99 margins=09,09,09,09", "hi{Enter}");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.alpha, "hi");
  EXPECT_EQ(text_at(6, 12, 9), "hi       ") << "inside the border: row 2, column 3";
  EXPECT_EQ(client().p2().text(p2::top, 11), "05 12 10 50") << "the window's place, 1-based";
  EXPECT_EQ(client().p2().text(p2::margins, 8), "00000000");
  EXPECT_EQ(Window::of(resident(), 0).cell(2, 3) & 0xFF, 'h') << "in the window's own cells";

  EXPECT_EQ(run("IN sel=1 row=02 col=60 len=08 type=L", "").status, 41) << "outside the window";
  o = run("IN sel=1 row=03 col=03 len=08 type=L keys=E alpha=OLD", "ab{Esc}");
  EXPECT_EQ(o.reply, "09");
  EXPECT_EQ(text_at(7, 12, 8), "EXIT    ");
  o = run("IN sel=1 row=04 col=03 len=06 type=L opt=I", "secret{Enter}");
  EXPECT_EQ(o.alpha, "secret");
  EXPECT_EQ(text_at(8, 12, 6), "      ") << "an invisible field shows nothing, then or after";
  // An entry past the window's inner width is cut one cell past it, on the border.
  o = run("IN sel=1 row=05 col=36 len=08 type=L", "abcdef{Enter}");
  EXPECT_EQ(o.alpha, "abcde");
  EXPECT_EQ(o.beeps, 1);
  EXPECT_EQ(text_at(9, 45, 6), "abcde ");
}

TEST_F(EntryTest, TheMessageLineComesBackAsItWas) {
  ASSERT_EQ(req("DL row=24 col=01 len=09 text=\"BASE LINE\""), 0);
  testing::Outcome o = run("DM text=Saved", "{Enter}");
  EXPECT_EQ(o.messages, "Saved Press ENTER or F8");
  EXPECT_EQ(message_line(), "BASE LINE") << "a capital DM puts back what it covered";
  o = run("Dm text=Gone", "{F8}");
  EXPECT_EQ(o.reply, "08");
  EXPECT_EQ(message_line(), "") << "a lower-case second letter blanks the line for good";
  EXPECT_EQ(req("RS row=24 col=24"), 0);
  EXPECT_EQ(message_line(), "");

  o = run("RU num=Z", "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(testing::squeezed(text_at(22, 0, 80)), "Are you sure ?") << "a line higher, and no wait";
  o = run("RU", "n{Enter}");
  EXPECT_EQ(o.answer, 'N');
  EXPECT_EQ(message_line(), "") << "the answer is not shown";
  o = run("CQ sel=Y", "{Enter}");
  EXPECT_EQ(message_line(), "Any change ? Y");
}

TEST_F(EntryTest, RlReadsTheMessageLineFromTheBaseScreenAndOtherRowsAsShown) {
  ASSERT_EQ(req("DL row=24 col=01 len=11 text=\"HELLO WORLD\""), 0);
  ASSERT_EQ(req("dl row=24 col=01 len=05 text=xxxxx"), 0);
  ASSERT_EQ(req("DL row=10 col=75 len=06 text=ABCDEF"), 0);
  ASSERT_EQ(req("dl row=11 col=01 len=03 text=xyz"), 0);
  EXPECT_EQ(run("RL row=24 col=01 len=11", "").alpha, "HELLO WORLD");
  EXPECT_EQ(run("RL row=10 col=75 len=09", "").alpha, "ABCDEFxyz") << "on into the next row, overlay text as shown";
  EXPECT_EQ(run("RL row=25 col=80 len=03", "").alpha, "") << "off the screen: blanks";
  EXPECT_EQ(client().alpha_value().size(), 80u);
}

TEST_F(EntryTest, KsChangesTheClassOfAnActionsKeysForLaterRequests) {
  EXPECT_EQ(req("KS row=05 kclass=7"), 99);
  EXPECT_EQ(req("KS row=00 kclass=1"), 99);
  EXPECT_EQ(req("KS row=ab kclass=1"), 0) << "matches nothing";
  EXPECT_EQ(run("IN row=05 col=10 len=04 type=A", "ab{F5}{Enter}").beeps, 1) << "F5 is not allowed yet";
  EXPECT_EQ(req("KS row=05 kclass=1"), 0);
  testing::Outcome o = run("IN row=05 col=10 len=04 type=A alpha=KEEP", "ab{F5}");
  EXPECT_EQ(o.reply, "05");
  EXPECT_EQ(o.alpha, "KEEP");
  EXPECT_EQ(req("KS row=30 kclass=0"), 0);  // F9 is no pop-up key any more
  EXPECT_EQ(run("IN row=05 col=10 len=04 type=A alpha=KEEP", "{F9}").reply, "19");
}

TEST_F(EntryTest, DiWithADigitSetsTheScrollSpeed) {
  EXPECT_EQ(resident().i16(data::opt_sp), 7);
  EXPECT_EQ(run("DI", "", "5").alpha, "5");
  EXPECT_EQ(resident().i16(data::opt_sp), 5);
  EXPECT_EQ(run("DI", "", "0").alpha, "0");
  EXPECT_EQ(resident().i16(data::opt_sp), 5) << "0 is no speed";
}

// A program woken by the idle interrupt while a field waits shows a line and asks for a
// field of its own; the field that waited goes on with what had been typed into it.
TEST_F(EntryTest, ARequestFromTheIdleInterruptLeavesTheWaitingFieldAsItWas) {
  KscClient other(m(), scratch(KscClient::bytes_needed / 16));
  bool fire = false, fired = false;
  testing::Outcome inner;
  const pc::FarPtr dos_idle = m().vector(0x28);
  hook(0x28, [&, dos_idle](pc::Machine& mm) {
    if (fire && !fired) {
      fired = true;
      EXPECT_EQ(prepare_request(other, "DL row=20 col=01 len=06 text=NESTED"), "");
      EXPECT_EQ(other.call(), 0);
      EXPECT_EQ(prepare_request(other, "IN row=21 col=01 len=05 type=A"), "");
      EXPECT_EQ(other.call(), 0);
    }
    mm.chain(dos_idle);
  });
  std::uint16_t cursor_after = 0;
  input().text("ab").then([&](pc::Machine&) { fire = true; }).text("c").text("xyz\r");
  input().then([&](pc::Machine& mm) { cursor_after = mm.memory().read16(0x450); }).text("d\r");
  input().tick_when_empty(50);
  ASSERT_EQ(prepare_request(client(), "IN row=05 col=10 len=06 type=A"), "");
  EXPECT_EQ(client().call(), 0);
  EXPECT_TRUE(fired);
  EXPECT_EQ(client().alpha_value().substr(0, 6), "ABCD  ");
  EXPECT_EQ(other.alpha_value().substr(0, 5), "XYZ  ");
  EXPECT_EQ(text_at(4, 9, 6), "ABCD  ");
  EXPECT_EQ(text_at(19, 0, 6), "NESTED");
  EXPECT_EQ(text_at(20, 0, 5), "XYZ  ");
  EXPECT_EQ(cursor_after, 0x040C) << "the cursor is back in the field that waits (row 4, column 12)";
  EXPECT_TRUE(input().done());
}

// The same while an error waits on the message line: the request from the idle interrupt
// reports nothing of the error that waits, which is logged once, by its own request.
TEST_F(EntryTest, ARequestFromTheIdleInterruptDuringAnErrorReportsOnlyItsOwn) {
  KscClient other(m(), scratch(KscClient::bytes_needed / 16));
  bool fired = false;
  std::uint16_t other_status = 0xFFFF;
  const pc::FarPtr dos_idle = m().vector(0x28);
  hook(0x28, [&, dos_idle](pc::Machine& mm) {
    if (!fired) {
      fired = true;
      EXPECT_EQ(prepare_request(other, "SY"), "");
      other_status = other.call();
    }
    mm.chain(dos_idle);
  });
  const testing::Outcome o = run("WW sub=01", "{Enter}");
  EXPECT_TRUE(fired);
  EXPECT_EQ(other_status, 0);
  EXPECT_EQ(o.status, 1081);
  EXPECT_EQ(o.messages, "ERROR #1081 in ww at 0050 Press ENTER to continue");
  const std::string log = file_text("ERROR.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// Background programs run while a request waits for a key, except under a multi-user host.
TEST(KscIdle, EveryKeyWaitIssuesTheIdleInterruptFirstButNotUnderAHost) {
  for (const char* options : {"", "/XM"}) {
    testing::EntryMachine k(options);
    ASSERT_TRUE(k.installed);
    int idle_calls = 0;
    const pc::FarPtr dos_idle = k.m().vector(0x28);
    k.hook(0x28, [&, dos_idle](pc::Machine& mm) {
      ++idle_calls;
      mm.chain(dos_idle);
    });
    EXPECT_EQ(k.run("IK", "a").alpha, "a");
    EXPECT_EQ(k.run("DI", "", "b").alpha, "B");
    EXPECT_EQ(idle_calls, *options ? 0 : 2) << options;
  }
}

}  // namespace
}  // namespace qv::ksc
