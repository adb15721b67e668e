// The message line: errors shown there wait for Enter and are logged, messages are cut to
// the line, and the pop-up keys: F9 without a lookup module, and the "Refer" view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "screenres/message_line.h"
#include "tests/screenres/entry_fixture.h"

namespace qv::ksc {
namespace {

using testing::EntryMachine;
using testing::EntryTest;

// Runs requests with scripted keys and checks what appears on the message line, how often it
// beeps, what reaches ERROR.LOG and what the client gets back. A shown message holds the request
// until Enter, so each script has to supply that key or the call would not go on. The last two
// tests follow F9 and Alt-F9 out of a field and back.
TEST_F(EntryTest, AFatalErrorWaitsOnTheMessageLineForEnterAndIsLogged) {
  for (const auto& f : level_files()) std::filesystem::remove(dir() / f);  // the next push cannot open it
  const testing::Outcome o = run("WW sub=07", "{F4}{Esc}a{Enter}");
  EXPECT_EQ(o.status, 3004);
  EXPECT_EQ(o.messages, "FATAL ERROR #3004 in user at 0093 Press ENTER to continue");
  // One beep for the message and one each for F4, Esc and a make four.
  EXPECT_EQ(o.beeps, 4) << "shown with a beep, and every other key beeps";
  EXPECT_NE(file_text("ERROR.LOG").find("FATAL ERROR #3004  in user(0093)\n"), std::string::npos);
  EXPECT_EQ(message_line(), "") << "the message goes once Enter is pressed";
}

TEST_F(EntryTest, AWarningIsNeitherShownNorLoggedAtTheDefaultLevel) {
  // No Enter is scripted because nothing should wait. With /ER=0, a lower-case request that names
  // a missing window does wait and is logged.
  const testing::Outcome o = run("dl sel=1 row=01 col=01 len=05 text=HELLO", "");
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.messages, "");
  EXPECT_FALSE(std::filesystem::exists(dir() / "ERROR.LOG"));
}

TEST_F(EntryTest, AMessageIsCutToItsPartOfTheLine) {
  const std::string sixty(60, 'x');
  const Resident r = resident();
  const testing::Outcome with_number = during("{Enter}", [&] { return condition_message(r, nullptr, sixty, 1234); });
  // The text part holds 54 characters: the 16 of "Condition 1234: " leave 38 for the message.
  // Number 0 drops the prefix, so all 54 are the message's.
  EXPECT_EQ(with_number.messages, "Condition 1234: " + std::string(38, 'x') + "Press ENTER to continue");
  const testing::Outcome without = during("{Enter}", [&] { return condition_message(r, nullptr, sixty, 0); });
  EXPECT_EQ(without.messages, std::string(54, 'x') + "Press ENTER to continue");
  EXPECT_EQ(text_at(23, 55, 25), "                         ") << "taken off again";
  const testing::Outcome ctrl_enter = during("{CtrlEnter}", [&] { return condition_message(r, nullptr, "ok", 0); });
  EXPECT_EQ(ctrl_enter.beeps, 1) << "Ctrl-Enter also goes on";
}

TEST(KscPopUp, F9ReachesTheFieldWhenALookupModuleIsThere) {
  EntryMachine k;
  ASSERT_TRUE(k.installed);
  // The first Enter dismisses the message and the second ends the field.
  EXPECT_EQ(k.run("IN row=05 col=10 len=04 type=A", "ab{F9}{Enter}{Enter}").messages,
            "Vistell not available Press ENTER to continue");
  EXPECT_EQ(k.m().programs().exec("UNLOAD", "").exit_code, 0);
  // The file must be there before the new start. F9 then ends the entry with answer 19, and the
  // client's alpha value stays as sent, without the typed ab.
  std::ofstream(k.dir() / "SCREEN.INT") << "lookup";
  ASSERT_EQ(k.start().how, pc::TerminationType::resident);
  const testing::Outcome o = k.run("IN row=05 col=10 len=04 type=A alpha=KEEP", "ab{F9}");
  EXPECT_EQ(o.reply, "19");
  EXPECT_EQ(o.alpha, "KEEP");
  EXPECT_EQ(o.messages, "");
}

TEST_F(EntryTest, ReferShowsTheLevelBelowAndComesBack) {
  ASSERT_EQ(req("CS row=01 col=01 text=\"LEVEL ZERO\""), 0);
  ASSERT_EQ(req("dl row=01 col=05 len=08 text=overlaid"), 0);
  const std::string level0 = text_at(0, 0, 20);
  ASSERT_EQ(req("WW sub=07"), 0);
  ASSERT_EQ(req("CS row=01 col=01 text=\"LEVEL ONE\""), 0);
  std::string during_refer, after_refer;
  input().text("ab").key(testing::key::alt_f9);
  // Each callback sits between two keys: the first sees the screen after Alt-F9, the second after
  // the x that ends the view.
  input().then([&](pc::Machine&) { during_refer = text_at(0, 0, 20); }).text("x");
  input().then([&](pc::Machine&) { after_refer = text_at(0, 0, 20); }).text("\r");
  input().tick_when_empty(50);
  ASSERT_EQ(prepare_request(client(), "IN row=05 col=10 len=04 type=A"), "");
  EXPECT_EQ(client().call(), 0);
  // The label covers cells 0 to 10. The overlay word starts at cell 4, so its last letter, d, at
  // cell 11 is the one left showing.
  EXPECT_EQ(during_refer, "   Refer   d        ") << "level 0 with its overlay text, under the label";
  EXPECT_EQ(after_refer, "LEVEL ONE           ");
  EXPECT_EQ(client().alpha_value().substr(0, 4), "AB  ") << "the key that ended the view is not typed";
  EXPECT_EQ(resident().i16(data::current_level), 1);
  ASSERT_EQ(req("WW sub=08"), 0);
  EXPECT_EQ(text_at(0, 0, 20), level0) << "the level below kept its own overlay text";
}

}  // namespace
}  // namespace qv::ksc
