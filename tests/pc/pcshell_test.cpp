// The host shell: its commands inside the machine, the demo resident installed and removed,
// chords, and a whole session in a real terminal under tmux.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "common/tick_clock.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/bios_video.h"
#include "platform/textscreen/bios_keys.h"
#include "tests/pc/pc_fixture.h"
#include "tests/support/terminal_checks.h"
#include "tests/support/tmux_session.h"
#include "tools/pcshell/chords.h"
#include "tools/pcshell/command_shell.h"
#include "tools/pcshell/demo_resident.h"
#include "tools/pcshell/dir_listing.h"
#include "tools/pcshell/hosts.h"

namespace qv::pc {
namespace {

using testing::PcTest;

// PcTest has built the machine by the time shell_ is initialised from it. The demo resident is
// then added to the machine's programs, so the line "tsrdemo" has something to run.
class ShellTest : public PcTest {
 protected:
  ShellTest() { m().programs().add(pcshell::demo_resident()); }
  // Rows are joined with a newline and have lost their trailing blanks, so a search string can
  // neither span two rows nor end in a space. Only text still on the page can be found.
  std::string screen() {
    std::string s;
    for (int r = 0; r < ts::page_rows; ++r) s += screen_row(r) + "\n";
    return s;
  }
  // A block with owner 0 is free and is passed over, so a name left behind in its header does not
  // count as memory held.
  bool owns_memory(const std::string& name) {
    for (const auto& b : m().dos().memory().arena().blocks())
      if (b.owner != 0 && b.name == name) return true;
    return false;
  }
  pcshell::CommandShell shell_{m()};
};

// The vector is noted before the install, so that the removal can be checked to restore exactly
// this value and not just some working handler.
TEST_F(ShellTest, DemoResidentInstallsCountsTicksAndIsRemoved) {
  FarPtr timer = m().vector(0x1C);
  EXPECT_TRUE(shell_.run_line("tsrdemo"));
  EXPECT_NE(m().vector(0x1C), timer);
  EXPECT_TRUE(owns_memory("TSRDEMO"));
  input_.tick_when_empty(100);
  EXPECT_TRUE(shell_.run_line("wait 12"));
  // The count is exact: twelve ticks waited give 00012, so no other tick may reach the resident
  // between its install and this check.
  EXPECT_NE(screen().find("TSR 00012"), std::string::npos);
  shell_.run_line("tsrdemo");
  EXPECT_NE(screen().find("TSRDEMO is already installed."), std::string::npos);
  shell_.run_line("mem");
  EXPECT_NE(screen().find("TSRDEMO   program"), std::string::npos);
  shell_.run_line("tsrdemo -u");
  EXPECT_NE(screen().find("TSRDEMO removed."), std::string::npos);
  // Removal has three parts, each checked here: the timer vector is back, no block bears the
  // resident's name, and the memory arena still passes its own check.
  EXPECT_EQ(m().vector(0x1C), timer);
  EXPECT_FALSE(owns_memory("TSRDEMO"));
  EXPECT_EQ(m().dos().memory().arena().check(), 0);
  // Were INT 1Ch still aimed at the freed block, these ticks would raise a DeadVectorError.
  m().tick(3);  // nothing points into the freed memory
  shell_.run_line("tsrdemo -u");
  EXPECT_NE(screen().find("TSRDEMO is not installed."), std::string::npos);
  // A false result is how a line ends the session; the commands checked above return true and
  // leave the shell running.
  EXPECT_FALSE(shell_.run_line("exit"));
}

TEST_F(ShellTest, DirListsWhatDosCanReachAndUnknownCommandsAreSaid) {
  { std::ofstream(dir_.path() / "notes.txt") << "12345"; }
  { std::ofstream(dir_.path() / "a long name.text") << "x"; }
  std::filesystem::create_directory(dir_.path() / "sub");
  shell_.run_line("dir");
  std::string s = screen();
  EXPECT_NE(s.find("NOTES    TXT            5"), std::string::npos) << s;
  EXPECT_NE(s.find("SUB                 <DIR>"), std::string::npos) << s;
  // A name that does not fit eight plus three characters is left out of the list and also out of
  // the totals: the one-byte file would otherwise make them 2 files and 6 bytes.
  EXPECT_EQ(s.find("LONG"), std::string::npos);
  EXPECT_NE(s.find("1 file(s)              5 bytes"), std::string::npos) << s;
  EXPECT_NE(s.find("1 dir(s)"), std::string::npos) << s;
  shell_.run_line("frobnicate");
  EXPECT_NE(screen().find("Bad command or file name"), std::string::npos);
}

TEST_F(ShellTest, DirPicksNamesAsDosDoes) {
  // The files are made out of alphabetical order, while the lists expected below are sorted by
  // name, so the order cannot come from creation.
  for (const char* f : {"notes.txt", "prog.bin", "data.bin", "readme", "sub/inner.bin", "sub/deep/x.txt"}) {
    std::filesystem::create_directories((dir_.path() / f).parent_path());
    std::ofstream(dir_.path() / f) << "x";
  }
  struct Case {
    const char* arg;
    std::vector<std::string> names;  // as listed, or the one error line
  };
  const Case cases[] = {
      {"", {"DATA.BIN", "NOTES.TXT", "PROG.BIN", "README", "SUB"}},
      {"*.*", {"DATA.BIN", "NOTES.TXT", "PROG.BIN", "README", "SUB"}},
      {"*.bin", {"DATA.BIN", "PROG.BIN"}},
      {"p*", {"PROG.BIN"}},
      {"notes", {"NOTES.TXT"}},  // no extension: any extension
      {"readme.", {"README"}},   // an empty extension: none
      {"????.*", {"DATA.BIN", "PROG.BIN", "SUB"}},
      {"sub", {"DEEP", "INNER.BIN"}},
      {"SUB\\*.BIN", {"INNER.BIN"}},
      {"c:\\sub\\deep", {"X.TXT"}},
      {"\\notes.txt", {"NOTES.TXT"}},
      {"*.xyz", {"File not found"}},
      {"nosuch\\*.*", {"Path not found"}},
      {"notes.txt\\*.*", {"Path not found"}},
      {"..", {"Path not found"}},
  };
  for (const auto& c : cases) {
    pcshell::DirListing l = pcshell::list_dir(m().dos().drive(), c.arg);
    std::vector<std::string> got;
    // The error goes into the same list as the names, so a listing that returned both an error and
    // entries would fail the comparison.
    if (!l.error.empty()) got.push_back(l.error);
    // The dot is added only when there is an extension, which is why README is expected without
    // one even when asked for as "readme.".
    for (const auto& e : l.entries) got.push_back(e.ext.empty() ? e.base : e.base + "." + e.ext);
    EXPECT_EQ(got, c.names) << "DIR " << c.arg;
  }
  shell_.run_line("dir sub");
  EXPECT_NE(screen().find("Directory of C:\\SUB"), std::string::npos) << screen();
  shell_.run_line("dir a b");
  EXPECT_NE(screen().find("Too many parameters - b"), std::string::npos) << screen();
  shell_.run_line("dir /w");
  EXPECT_NE(screen().find("Invalid switch - /w"), std::string::npos) << screen();
}

TEST_F(ShellTest, TimeSetsTheBiosClockAndShowsIt) {
  EXPECT_TRUE(shell_.run_line("time 11:59"));
  // 11:59 is 43140 seconds after midnight, and the BIOS clock holds that moment as a tick count.
  EXPECT_EQ(m().ticks(), qv::seconds_to_ticks(11 * 3600 + 59 * 60));
  shell_.run_line("time");
  // A tick lasts about 55 ms and does not divide a second evenly, so turning the count back into a
  // time must still land on 11:59:00 and not a second earlier.
  EXPECT_NE(screen().find("Current time is 11:59:00"), std::string::npos);
  // Each refused time must leave the clock at 11:59. Minutes need two digits, so 7:5 fails, but an
  // hour may have one, as 0:00 below shows.
  for (const char* bad : {"time 24:00", "time 7:5", "time 12", "time ab:cd", "time 12:60", "time 123:00"}) {
    shell_.run_line(bad);
    EXPECT_EQ(m().ticks(), qv::seconds_to_ticks(11 * 3600 + 59 * 60)) << bad;
  }
  EXPECT_NE(screen().find("TIME needs hh:mm, from 00:00 to 23:59"), std::string::npos);
  shell_.run_line("time 0:00");
  EXPECT_EQ(m().ticks(), 0u);
}

TEST_F(ShellTest, TypedLineAtThePromptRunsThroughDosWithIdleCalls) {
  int idles = 0;
  // Only calls that arrive while DOS is marked busy are counted, which shows that they come from
  // inside the DOS line input and not from the shell's own code.
  hook(0x28, [&](Machine& mm) { idles += mm.dos().in_dos() ? 1 : 0; });
  // The carriage return ends the line; without it the read would go on waiting for keys.
  input_.text("mem\r");
  EXPECT_TRUE(shell_.prompt_and_run());
  EXPECT_NE(screen().find("C:\\>mem"), std::string::npos);
  EXPECT_NE(screen().find("Largest free block"), std::string::npos);
  EXPECT_GT(idles, 0);
}

TEST_F(ShellTest, ChordsBecomeScanCodes) {
  struct Case {
    const char* spec;
    std::vector<std::uint8_t> bytes;
  };
  // Keys go down in the order written and come up in reverse. A break code is the make code plus
  // 80h, so F10 is 44h then C4h, and an extended key repeats its E0h prefix before both. A capital
  // letter adds no Shift: "Q" is just 10h, 90h.
  std::vector<Case> cases = {
      {"ctrl+lshift+f10", {0x1D, 0x2A, 0x44, 0xC4, 0xAA, 0x9D}},
      {"alt", {0x38, 0xB8}},
      {"rctrl+up", {0xE0, 0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x9D}},
      {"Q", {0x10, 0x90}},
      {"0", {0x0B, 0x8B}},
      {"prtsc", {0xE0, 0x37, 0xE0, 0xB7}},
  };
  for (const auto& c : cases) {
    auto got = pcshell::chord_bytes(c.spec);
    ASSERT_TRUE(got) << c.spec;
    EXPECT_EQ(*got, c.bytes) << c.spec;
  }
  // A modifier may stand alone, but a chord has at most one ordinary key and it comes last, so
  // "a+b" and "x+ctrl" give nothing.
  for (const char* bad : {"", "ctrl+", "f13", "a+b", "x+ctrl", "hyper"}) EXPECT_FALSE(pcshell::chord_bytes(bad)) << bad;
  shell_.run_line("key ctrl+lshift+f10");
  EXPECT_EQ(*m().bios_keyboard().ring_peek(), 0x6700);
}

TEST_F(ShellTest, KeyTypesEveryLetterAndDigit) {
  // What the BIOS makes of each chord: the key word it puts in the ring.
  struct Case {
    const char* spec;
    // The high byte is the scan code and the low byte the character. With Ctrl a letter gives its
    // place in the alphabet: K is the eleventh, so Ctrl+K is 250Bh, and adding left Shift does not
    // change that. With Alt the low byte is 0.
    std::uint16_t word;
  };
  const Case cases[] = {
      {"a", 0x1E61}, {"b", 0x3062}, {"c", 0x2E63}, {"d", 0x2064}, {"e", 0x1265}, {"f", 0x2166},
      {"g", 0x2267}, {"h", 0x2368}, {"i", 0x1769}, {"j", 0x246A}, {"k", 0x256B}, {"l", 0x266C},
      {"m", 0x326D}, {"n", 0x316E}, {"o", 0x186F}, {"p", 0x1970}, {"q", 0x1071}, {"r", 0x1372},
      {"s", 0x1F73}, {"t", 0x1474}, {"u", 0x1675}, {"v", 0x2F76}, {"w", 0x1177}, {"x", 0x2D78},
      {"y", 0x1579}, {"z", 0x2C7A}, {"1", 0x0231}, {"5", 0x0635}, {"9", 0x0A39}, {"0", 0x0B30},
      {"shift+a", 0x1E41}, {"ctrl+c", 0x2E03}, {"alt+z", 0x2C00}, {"ctrl+lshift+k", 0x250B},
  };
  for (const auto& c : cases) {
    shell_.run_line(std::string("key ") + c.spec);
    // Taking the word also empties the ring for the next case. Comparing optionals makes an empty
    // ring a plain failure instead of a read of nothing.
    EXPECT_EQ(m().bios_keyboard().ring_take(), std::optional<std::uint16_t>(c.word)) << c.spec;
  }
}

// A terminal stand-in: keys from a list, pages counted.
struct FakeTerminal : ts::Renderer, ts::KeyInput {
  void present(const ts::TextPage&) override { ++shown; }
  // An empty result means no key is waiting.
  std::optional<std::uint16_t> poll_key() override {
    if (keys.empty()) return std::nullopt;
    // The key is copied before the erase, which would leave a reference to the front element
    // pointing at the wrong key or at none.
    auto k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  std::vector<std::uint16_t> keys;
  int shown = 0;
};

TEST_F(ShellTest, TerminalKeysBecomeStrokesAndCtrlBracketMakesTheHotKeyChord) {
  FakeTerminal term;
  // F10, then Ctrl+] and F10 (Ctrl+Left Shift+F10), then a CP437 letter, then 'a'.
  term.keys = {0x4400, 0x1B1D, 0x4400, 0x0082, 0x1E61};
  pcshell::TerminalHost host(term, term);
  std::vector<std::uint8_t> shifts_at_f10;
  FarPtr old9 = m().vector(0x09);
  // The hook sees each scan code before the BIOS does and must chain to the old handler. Without
  // that no word would reach the ring, and the missing end of interrupt would hold back later
  // bytes.
  hook(0x09, [&, old9](Machine& mm) {
    // Only the make code 44h matches, not the break code C4h, so each press of F10 records the
    // shift byte once.
    if (mm.in(0x60) == 0x44) shifts_at_f10.push_back(mm.memory().read8(0x417));
    mm.chain(old9);
  });
  // One idle call has to work through all five waiting keys, as the ring is read right after it.
  EXPECT_TRUE(host.on_idle(m()));
  EXPECT_GT(term.shown, 0);
  std::vector<std::uint16_t> got;
  while (auto w = m().bios_keyboard().ring_take()) got.push_back(*w);
  // Five terminal keys give four words: Ctrl+] leaves none of its own and only turns the next F10
  // from 4400h into 6700h.
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0x4400, 0x6700, 0x0082, 0x1E61}));
  // 06h is Ctrl (04h) plus left Shift (02h); the first F10 came with neither.
  EXPECT_EQ(shifts_at_f10, (std::vector<std::uint8_t>{0x00, 0x06}));  // Ctrl and left Shift held
  EXPECT_EQ(mem().read8(0x417), 0);
}

TEST_F(ShellTest, APasteLongerThanTheRingReachesTheProgramWhole) {
  FakeTerminal term;
  // These 43 characters are far more than the 15 keys the ring can hold.
  const std::string pasted = "the quick brown fox jumps over the lazy dog";
  for (char c : pasted) term.keys.push_back(ts::bios_word_for_char(static_cast<std::uint8_t>(c)));
  pcshell::TerminalHost host(term, term);
  std::string got;
  // At four keys a round, eleven rounds can take all 43. The bound of 100 keeps a host that stops
  // delivering from hanging the test.
  for (int round = 0; round < 100 && got.size() < pasted.size(); ++round) {
    host.on_idle(m());
    for (int i = 0; i < 4; ++i)  // a program that reads a few keys a round
      if (auto w = m().bios_keyboard().ring_take()) got.push_back(static_cast<char>(*w & 0xFF));
  }
  EXPECT_EQ(got, pasted);
  // The host has to keep back what does not fit until the program has read some; keys sent into a
  // full ring would be dropped and counted here.
  EXPECT_EQ(m().bios_keyboard().dropped_keys(), 0u);
}

// --- a real terminal under tmux -------------------------------------------------------------

TEST_F(ShellTest, ScriptedSessionInTmuxRunsAndRemovesAResidentAndGivesTheShellScreenBack) {
  if (!qv::testing::tmux_available()) GTEST_SKIP() << "tmux is not installed";
  // The build folder: as the test runner says, else two up from this test (tests/pc).
  const char* bin_dir = std::getenv("QV_BINARY_DIR");
  // The link names the running test binary itself, so the fallback does not depend on the
  // directory the test was started from.
  std::filesystem::path build = bin_dir ? std::filesystem::path(bin_dir)
                                        : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../..";
  std::filesystem::path shell = build / "tools/pcshell/pcshell";
  if (!std::filesystem::exists(shell)) GTEST_SKIP() << "pcshell is not built";
  { std::ofstream(dir_.path() / "cmds.txt") << "# a resident, its memory, some time\ntsrdemo\nmem\nwait 18\n"; }
  qv::testing::TmuxSession t(qv::testing::shell_around(shell.string() + " --drive " + dir_.path().string() +
                                                      " --commands " + (dir_.path() / "cmds.txt").string()),
                             100, 30);
  ASSERT_TRUE(t.wait_for("TSRDEMO installed.")) << t.capture();
  EXPECT_EQ(t.capture().find(qv::testing::shell_before), std::string::npos) << t.capture();  // a screen of its own
  ASSERT_TRUE(t.wait_for("TSRDEMO   program")) << t.capture();
  // The prefix fits any count below 100, so the check does not depend on how many ticks have
  // passed when the screen is captured.
  ASSERT_TRUE(t.wait_for("TSR 000")) << t.capture();  // its tick counter runs
  // The inner quotes keep the command and its switch together as one argument, apart from the
  // Enter key.
  t.keys("'tsrdemo -u' Enter");
  ASSERT_TRUE(t.wait_for("TSRDEMO removed.")) << t.capture();
  t.keys("mem Enter");
  ASSERT_TRUE(t.wait_for("C:\\>mem")) << t.capture();
  // The wait above ends as soon as the typed command shows, which may be before its output does;
  // the pause gives the listing time to be drawn.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string last = t.capture();
  // The command file ran mem while the resident was loaded, and that listing may still be on the
  // screen. Cutting at the last mem prompt leaves only the listing made after the removal.
  last = last.substr(last.rfind("C:\\>mem"));
  EXPECT_EQ(last.find("TSRDEMO"), std::string::npos) << last;
  EXPECT_NE(last.find("Largest free block"), std::string::npos) << last;
  t.keys("exit Enter");
  ASSERT_TRUE(t.wait_for(qv::testing::shell_done)) << t.capture();
  EXPECT_NE(t.capture().find("EXIT=0"), std::string::npos) << t.capture();
  qv::testing::expect_shell_back(t, "Largest free block");
}

}  // namespace
}  // namespace qv::pc
