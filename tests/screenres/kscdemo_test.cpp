// KSCDEMO, the demo client, and the host shell's report of exit codes.
#include <gtest/gtest.h>

#include "platform/pc/bios_print_screen.h"
#include "tests/screenres/ksc_machine.h"
#include "tools/pcshell/command_shell.h"

namespace qv::ksc {
namespace {

using testing::KscTest;

// Runs KSCDEMO and the host shell on the simulated PC and judges them by exit codes and by the
// text left on the screen or in a log. Keys are queued beforehand, because run returns after the
// program has ended. Two tests put snapshots around start, script and UNLOAD, and these must be
// equal.
TEST_F(KscTest, DemoClientLogsEachRequestOfItsScript) {
  EXPECT_EQ(run("KSCDEMO").exit_code, 1) << "no resident to call";
  EXPECT_NE(screen_text().find("KSCDEMO: KSCSCREEN is not resident"), std::string::npos);
  ASSERT_EQ(start().how, pc::TerminationType::resident);
  EXPECT_EQ(run("KSCDEMO").exit_code, 0);
  std::string s = screen_text();
  for (const char* line : {"query  AX=0000 BX=0000", "EC    0  reply \"\"   alpha \"32\"", "CC    0", "cur 09,04",
                           "ZZ   99", "DF   82"})
    EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;

  // Request names may be in lower case and are logged as written. The exit code is 1 although SY
  // and zz are carried out.
  std::ofstream(dir() / "MINE.KSC") << "# mine\r\nSY\r\nzz sel=1\r\nCC row=ab col=01\r\nXY what=1\r\n";
  EXPECT_EQ(run("KSCDEMO", "mine.ksc").exit_code, 1);
  s = screen_text();
  EXPECT_NE(s.find("SY    0"), std::string::npos) << s;
  EXPECT_NE(s.find("zz   99"), std::string::npos) << s;
  EXPECT_NE(s.find("? unknown field what"), std::string::npos) << s;
  EXPECT_EQ(run("KSCDEMO", "nope.ksc").exit_code, 1);
  EXPECT_NE(screen_text().find("KSCDEMO: nope.ksc: file not found"), std::string::npos);
  EXPECT_EQ(run("KSCDEMO", "a b c").exit_code, 2);
  EXPECT_EQ(run("KSCDEMO", "--help").exit_code, 0);
}

TEST_F(KscTest, TheWindowsScriptLogsToItsFileAndUnloadGivesEverythingBack) {
  const testing::Snapshot before = snapshot();
  ASSERT_EQ(start().how, pc::TerminationType::resident);
  input().text("      ").tick_when_empty(10000);  // a key for every wait
  EXPECT_EQ(run("KSCDEMO", "WINDOWS WIN.LOG").exit_code, 0);
  const std::string log = file_text("WIN.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 26) << log;
  // 99 is the status of an unknown request, as for ZZ above. A reply of 99 stands in quotes, so
  // the blanks keep it from matching.
  EXPECT_EQ(log.find(" 99 "), std::string::npos) << log;
  EXPECT_NE(log.find("WW    0"), std::string::npos) << log;
  EXPECT_NE(screen_text().find("Store polling - windows and colours"), std::string::npos) << screen_text();
  EXPECT_EQ(run("KSCDEMO", "WINDOWS NOPE\\WIN.LOG").exit_code, 1);
  EXPECT_NE(screen_text().find("KSCDEMO: NOPE\\WIN.LOG: path not found"), std::string::npos) << screen_text();
  EXPECT_EQ(run("UNLOAD").exit_code, 0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(KscTest, TheFormScriptLogsWhatTheClientReceivedAndUnloadGivesEverythingBack) {
  const testing::Snapshot before = snapshot();
  ASSERT_EQ(start().how, pc::TerminationType::resident);
  std::string at_bad_date;
  // 022997 has the right form but means 29 February 1997, which does not exist, so the date is
  // refused.
  input().text("Acme Stores\r022997\r");
  // The callback copies the screen while the message is up; the \r then dismisses it and a valid
  // date follows.
  input().then([&](pc::Machine&) { at_bad_date = screen_text(); }).text("\r123199\r1234.5\ry\rab");
  // Print Screen, down and up, ends the field with reply 20; the Alt tap then answers IK with 12.
  input().bytes({0xE0, 0x37, 0xE0, 0xB7}).bytes({0x38, 0xB8}).text("\r").tick_when_empty(10000);
  EXPECT_EQ(run("KSCDEMO", "FORM FORM.LOG").exit_code, 0);
  EXPECT_TRUE(input().done());
  EXPECT_NE(at_bad_date.find("Enter in format mmddyy"), std::string::npos) << at_bad_date;
  EXPECT_NE(at_bad_date.find("ACME STORES"), std::string::npos) << "the accepted field, shown formatted";
  const std::string log = file_text("FORM.LOG");
  // With five decimals, 123450000 is 1234.5. The date typed as 123199 arrives year first, as
  // 991231.
  for (const char* line : {"IN    0  reply \"00\" alpha \"ACME STORES\"", "num 00000099123100000+",
                           "num 00000000123450000+", "CQ    0  reply \"00\"", "ans Y", "IN    0  reply \"20\"",
                           "IK    0  reply \"12\"", "num 00000000025200000+", "DM    0  reply \"00\""})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(m().print_screen().count(), 0u) << "Print Screen printed nothing";
  EXPECT_EQ(run("UNLOAD").exit_code, 0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(KscTest, TheShellShowsWhatEachProgramEndedWith) {
  pcshell::CommandShell shell(m());
  shell.run_line("kscscreen");
  EXPECT_NE(screen_text().find("Exit code 0 (stays resident)"), std::string::npos);
  shell.run_line("kscscreen /zz");
  // This text also occurs in Exit code 101, so the check has to come before the second unload.
  EXPECT_NE(screen_text().find("Exit code 1"), std::string::npos);
  shell.run_line("unload");
  shell.run_line("unload");
  EXPECT_NE(screen_text().find("Exit code 101"), std::string::npos) << screen_text();
}

}  // namespace
}  // namespace qv::ksc
