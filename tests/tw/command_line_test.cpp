// The command line: installing, the switches with and without an installed copy, finding the
// copy, and unloading it.
#include <gtest/gtest.h>

#include <array>

#include "platform/pc/bios_disk.h"
#include "platform/pc/dos_files.h"
#include "tests/tw/tw_fixture.h"

namespace qv::tw {
namespace {

using testing::TwTest;

// Runs TW as a user would and judges each run by the text on a cleared screen, the exit code, and
// what it did to the installed copy, the vectors or the memory blocks. The fixture puts two
// one-key keyfiles on the disk and notes the INT 16h vector before anything is installed. Within a
// test the runs build on each other: the first accepted one installs, later ones act on that copy,
// and a job has to be ticked to its end before another is accepted.
class CommandLineTest : public TwTest {
 protected:
  CommandLineTest() {
    put_file("A.KEY", words({0x1E61}));
    put_file("DAILY.KEY", words({0x1E61}));
  }
  // Runs TW with the arguments on a clear screen and gives what it printed.
  std::string says(const std::string& args) {
    clear_screen();
    last_ = tw(args);
    return screen();
  }
  // Installed means that INT 16h no longer points where it did when the fixture was built, so a
  // handler that a test hooks there would count as well.
  bool installed() { return m().vector(0x16) != vector_16_; }
  std::array<FarPtr, 256> vectors() {
    std::array<FarPtr, 256> v;
    // The counter is an int because an eight-bit one would wrap from 255 to 0 and the loop would
    // not end.
    for (int n = 0; n < 256; ++n) v[n] = m().vector(static_cast<std::uint8_t>(n));
    return v;
  }
  // The memory blocks, neighbouring free blocks taken as one.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> chain() {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out;  // segment, owner
    // A free block (owner 0) right after a free one is left out: free, free, used gives two
    // entries. Sizes are not kept, so memory given back in several pieces compares equal to the
    // one piece it was.
    for (const auto& b : m().dos().memory().arena().blocks())
      if (!(b.owner == 0 && !out.empty() && out.back().second == 0)) out.emplace_back(b.segment, b.owner);
    return out;
  }
  // Three ticks are enough to play a one-key file or to close a recording, after which the
  // resident takes the next request.
  void finish_jobs() { m().tick(3); }

  FarPtr vector_16_ = m().vector(0x16);
  ExecResult last_;
};

TEST_F(CommandLineTest, InstallsOnceAndSaysSoAfterwards) {
  std::string s = says("");
  EXPECT_NE(s.find("Tapwright now resident."), std::string::npos);
  EXPECT_NE(s.find("Syntax: TW [-q] [-i] [-c] [-w] [-h #] [command]"), std::string::npos);
  EXPECT_NE(s.find("Hot Keys - Record: Ctrl+Left_Shift+F9          Interactive: Ctrl+Left_Shift+F10"),
            std::string::npos);
  EXPECT_EQ(last_.how, pc::TerminationType::resident);
  // A program's own block has its own segment as owner, which leaves out its environment block.
  // 474 paragraphs are 7584 bytes.
  bool tw_block = false;
  for (const auto& b : m().dos().memory().arena().blocks())
    if (b.owner == b.segment && b.name == "TW") tw_block = b.paragraphs == 474;
  EXPECT_TRUE(tw_block);
  EXPECT_NE(says("").find("Tapwright is already loaded."), std::string::npos);
  EXPECT_EQ(says("-q").find("Tapwright"), std::string::npos);
  s = says("?");
  EXPECT_NE(s.find("Tapwright resident."), std::string::npos);
  EXPECT_EQ(s.find("now resident"), std::string::npos);
}

TEST_F(CommandLineTest, QuietInstallsSilentlyAndTheHelpSaysWhenNothingIsInstalled) {
  std::string s = says("?");
  EXPECT_NE(s.find("Tapwright not resident."), std::string::npos);
  EXPECT_FALSE(installed());
  EXPECT_EQ(says("-q").find("Tapwright"), std::string::npos);
  EXPECT_TRUE(installed());
  EXPECT_EQ(says("-q").find("Tapwright"), std::string::npos);
}

TEST_F(CommandLineTest, RefusalsPrintTheirMessageAndInstallNothing) {
  struct Case {
    std::string args;
    const char* text;
  };
  // Nothing is installed before a case, so their order is free. The 76-letter names come to 76 + 4
  // + 1 = 81 bytes with .KEY and the NUL.
  const Case cases[] = {
      {"-x", "Invalid switch."},
      {"a", "Invalid switch."},
      {"-ct", "Invalid switch."},
      {"-px a", "Invalid switch."},
      {"-ab", "Invalid switch."},
      {"-aax 07:30 a", "Invalid switch."},
      {"-p a extra", "Invalid switch."},
      {"-r", "No file name specified"},
      {"-r a extra", "No file name specified"},
      {"-p", "No file name specified"},
      {"-aa 12:00", "No file name specified"},
      {"-aa 7:30 a", "Invalid time, must be in HH:MM format"},
      {"-aa 24:00 a", "Invalid time, must be in HH:MM format"},
      {"-aa 07:60 a", "Invalid time, must be in HH:MM format"},
      {"-aa 07:3x a", "Invalid time, must be in HH:MM format"},
      {"-aa 0a:30 a", "Invalid time, must be in HH:MM format"},
      {"-h", "Invalid hot key set."},
      {"-h 5", "Invalid hot key set."},
      {"-h 65539", "Invalid hot key set."},  // not set 3 by wrapping at 16 bits
      {"-p absent", "File not found"},
      {"-r " + std::string(76, 'n'), "File name too long."},
      {"-aa 07:30 " + std::string(76, 'n'), "File name too long."},
      {"-al", "Tapwright not resident."},
      {"-ad 1", "Tapwright not resident."},
      {"-u", "Tapwright not resident."},
      {"-ad", "Invalid alarm slot number"},
      {"-m a", "Invalid switch."},
      {"-mx a", "Invalid switch."},
      {"-ml", "No file name specified"},
      {"-ms a b", "No file name specified"},
      {"-ml absent", "File not found"},
  };
  for (const auto& c : cases) {
    std::string s = says(c.args);
    EXPECT_NE(s.find(c.text), std::string::npos) << c.args << "\n" << s;
    EXPECT_EQ(last_.exit_code, 1) << c.args;
    // Checked after each case because a copy left behind would change what the following cases
    // meet: -al, for one, is refused here only for want of a copy.
    EXPECT_FALSE(installed()) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "A.KEY.KEY"));
}

TEST_F(CommandLineTest, InteractiveInstallKeepsThePopUpCodeAndDrawsTheClock) {
  // Set before the install, so that the single tick below draws a known time, minute 571 of the
  // day.
  set_ticks(minute_start(9 * 60 + 31));
  std::string s = says("-i -c");
  EXPECT_NE(s.find("Tapwright now resident.\nInteractive code resident."), std::string::npos) << s;
  int paragraphs = 0;
  for (const auto& b : m().dos().memory().arena().blocks())
    if (b.owner == b.segment && b.name == "TW") paragraphs = b.paragraphs;
  // 16160 bytes, 536 paragraphs more than an install without -i keeps.
  EXPECT_EQ(paragraphs, 1010);
  m().tick(1);
  EXPECT_EQ(screen_row(0).substr(75), "09:31");
  EXPECT_NE(says("-i").find("Tapwright is already loaded."), std::string::npos);
  EXPECT_NE(says("?").find("Interactive code resident."), std::string::npos);
}

TEST_F(CommandLineTest, MacroRecordingIsAskedOfTheInstalledCopyOrInstallsWithIt) {
  says("-q -rm");
  EXPECT_TRUE(installed());
  EXPECT_EQ(copy().get(at::mode), Mode::MACRO_INIT);
  m().keyboard().send(std::vector<std::uint8_t>{0x1D, 0x2A, 0x43, 0xC3, 0xAA, 0x9D});  // called off
  // The hot key only marks the end; this tick carries it out and leaves the resident idle for the
  // playback asked for next.
  m().tick(1);
  says("-p a");
  EXPECT_NE(says("-rm").find("Cannot record."), std::string::npos);
  EXPECT_EQ(copy().get(at::mode), Mode::PLAY);
  finish_jobs();
  // Set by hand, so that the 0 read after -rm shows the request clearing it and not a value that
  // was 0 anyway.
  copy().set(at::time_keys, std::uint8_t{1});
  says("-rm");
  EXPECT_EQ(copy().get(at::mode), Mode::MACRO_INIT);
  EXPECT_EQ(copy().get(at::time_keys), 0);
  EXPECT_EQ(copy().text(at::filename), "");
}

TEST_F(CommandLineTest, SwitchesActOnTheInstalledCopy) {
  says("-h 3");
  EXPECT_EQ(copy().get(at::hot_key_popup), 0x11);  // W
  EXPECT_EQ(copy().get(at::hot_key_macro), 0x10);  // Q
  EXPECT_NE(says("?").find("Record: Ctrl+Left_Shift+Q           Interactive: Ctrl+Left_Shift+W"), std::string::npos);
  says("-c");
  EXPECT_EQ(copy().get(at::clock_flag), 1);
  says("-c-");
  EXPECT_EQ(copy().get(at::clock_flag), 0);

  // The order of the switches decides: -w ahead of -p gives a wait_flag of 1, while -w behind it,
  // as in the next playback, leaves 0.
  EXPECT_NE(says("-w -p a").find("Playing keyfile: a.KEY"), std::string::npos);
  EXPECT_EQ(copy().get(at::wait_flag), 1);
  finish_jobs();
  says("-p a -w");
  EXPECT_EQ(copy().get(at::wait_flag), 0);
  finish_jobs();
  std::string s = says("-p a extra");  // the playback starts, then the word is refused
  EXPECT_NE(s.find("Invalid switch."), std::string::npos);
  EXPECT_EQ(copy().get(at::mode), Mode::PLAY);
  EXPECT_NE(says("-rt b").find("Cannot record."), std::string::npos);
  EXPECT_EQ(copy().get(at::time_keys), 0);  // a refused switch changes nothing
  EXPECT_EQ(copy().text(at::filename), "a.KEY");
  finish_jobs();

  EXPECT_NE(says("-r rec").find("Recording keyfile: rec.KEY"), std::string::npos);
  EXPECT_EQ(copy().get(at::mode), Mode::RECORD);
  EXPECT_NE(says("-p a").find("Cannot play back file."), std::string::npos);
  // The request marks the end and clears the name at once, but the mode returns to NONE only with
  // the ticks that follow.
  says("-re");
  EXPECT_EQ(copy().get(at::mode), Mode::END_RECORD);
  EXPECT_EQ(copy().text(at::filename), "");
  finish_jobs();
  EXPECT_EQ(copy().get(at::mode), Mode::NONE);
  says("-re");  // nothing to end
  EXPECT_EQ(copy().get(at::mode), Mode::NONE);
}

TEST_F(CommandLineTest, AlarmsAreAddedListedAndDeleted) {
  says("-aat 07:30 daily");
  EXPECT_EQ(copy().get(TwData::alarm_active(0)), alarm::armed);
  // 7 * 60 + 30: the time is kept as a minute of the day.
  EXPECT_EQ(copy().get(TwData::alarm_time(0)), 450);
  EXPECT_EQ(copy().get(TwData::alarm_time_keys(0)), 1);
  EXPECT_EQ(copy().text(TwData::alarm_file(0)), "daily.KEY");
  // Fills the nine slots left: n = 1 puts 23:51 at index 1, n = 9 puts 23:59 at index 9, and the
  // request after the loop finds no room.
  for (int n = 1; n < 10; ++n) says("-aa 23:5" + std::to_string(n) + " a");
  EXPECT_NE(says("-aa 23:59 a").find("Alarm list full. Cannot add any more."), std::string::npos);
  // The command line counts slots from 1, so this empties index 1. The others keep their places:
  // 23:52 is still listed as 03, and the empty slot shows its number alone.
  says("-ad 2");
  std::string s = says("-al");
  EXPECT_NE(s.find("Alarm list:\n\nSlot  Time   File\n----  -----  -------------------------------------------\n"
                   " 01   07:30  daily.KEY\n 02\n 03   23:52  a.KEY\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find(" 10   23:59  a.KEY"), std::string::npos);
  // 65537 is 65536 + 1 and would name slot 1 if it wrapped at 16 bits; the check after the loop
  // finds that slot still armed.
  for (const char* bad : {"-ad 11", "-ad 0", "-ad 65537", "-ad 1 2"}) {
    s = says(bad);
    EXPECT_NE(s.find("Invalid alarm slot number\nMust be between 01 and 10."), std::string::npos) << bad;
  }
  EXPECT_EQ(copy().get(TwData::alarm_active(0)), alarm::armed);
}

TEST_F(CommandLineTest, APlayRequestThatMeetsAStartedAlarmLeavesItAlone) {
  set_ticks(minute_start(720) - 2);
  says("-aa 12:00 daily");
  // Set after the install, so that run is not slowed. Two ticks are left before 12:00 and a disk
  // call takes three, so the mode changes in the middle of the request. A mode looked at only
  // before the open would let -p overwrite the alarm's job.
  m().disk().set_ticks_per_call(3);  // the test open of -p takes ticks: the alarm starts meanwhile
  EXPECT_NE(says("-p a").find("Cannot play back file."), std::string::npos);
  EXPECT_EQ(copy().get(at::mode), Mode::ALARM_PLAY);
  EXPECT_EQ(copy().get(at::timer_direction), 2);
  EXPECT_NE(copy().text(at::filename), "a.KEY");
}

TEST_F(CommandLineTest, UnloadGivesBackVectorsMemoryAndHandles) {
  const auto v0 = vectors();
  const auto c0 = chain();
  const int files0 = m().dos().files().open_count();
  says("-p a");
  finish_jobs();
  // Takes the played key out of the BIOS ring; left there, it would come ahead of the q read
  // further down.
  read_keys(1);
  EXPECT_NE(says("-u").find("Tapwright unloaded."), std::string::npos);
  EXPECT_EQ(last_.exit_code, 0);
  EXPECT_EQ(vectors(), v0);
  EXPECT_EQ(chain(), c0);
  EXPECT_EQ(m().dos().files().open_count(), files0);
  m().tick(5);  // ticks and keys still run, through nothing freed
  m().type_char('q');
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{0x1071}));
  EXPECT_NE(says("-u").find("Tapwright not resident."), std::string::npos);
}

TEST_F(CommandLineTest, UnloadIsRefusedWhileAVectorWasTakenOverOrAJobRuns) {
  says("");
  const auto v0 = vectors();
  const FarPtr tw9 = m().vector(0x09);
  hook(0x09, [tw9](Machine& mm) { mm.chain(tw9); });
  const auto hooked = vectors();
  EXPECT_NE(says("-u").find("Tapwright cannot be unloaded: another program has hooked its interrupts since."),
            std::string::npos);
  EXPECT_EQ(last_.exit_code, 1);
  // A refusal has to come before the first vector is put back, or a half-restored set would be
  // left behind.
  EXPECT_EQ(vectors(), hooked);
  // With the outer hook gone, the recording is the one reason left for the next refusal.
  m().set_vector(0x09, tw9);
  says("-r rec");
  EXPECT_NE(says("-u").find("Tapwright cannot be unloaded while it records or plays a keyfile."), std::string::npos);
  EXPECT_EQ(vectors(), v0);
  says("-re");
  finish_jobs();
  EXPECT_NE(says("-u").find("Tapwright unloaded."), std::string::npos);
}

TEST_F(CommandLineTest, TheCopyIsFoundByItsSignatureOnly) {
  // Something on INT 16h that answers 77h without being tw.
  FarPtr bios16 = m().vector(0x16);
  // BX is where tw answers with its segment. 1234h leads to no copy, so the value must be tested
  // against the signature before it is believed.
  hook(0x16, [bios16](Machine& mm) {
    if (mm.regs().ah() == 0x77) mm.regs().bx = 0x1234;
    else mm.chain(bios16);
  });
  vector_16_ = m().vector(0x16);
  EXPECT_NE(says("").find("Tapwright now resident."), std::string::npos);
  // Something over tw on INT 16h that answers 77h with nothing: the memory blocks find it.
  FarPtr tw16 = m().vector(0x16);
  hook(0x16, [tw16](Machine& mm) {
    if (mm.regs().ah() != 0x77) mm.chain(tw16);
  });
  EXPECT_NE(says("-al").find("Alarm list:"), std::string::npos);
}

TEST_F(CommandLineTest, TheBlockWalkStopsWhereTheChainIsBroken) {
  says("");
  FarPtr tw16 = m().vector(0x16);
  hook(0x16, [tw16](Machine& mm) {
    if (mm.regs().ah() != 0x77) mm.chain(tw16);
  });
  // DOS's list of lists as tw reads it, with a first block that is no block.
  const std::uint16_t fake = scratch(2);
  // A DOS memory block starts with 'M' or 'Z', so 'X' breaks the chain at its first link. This
  // header fills the second scratch paragraph.
  mem().write8(linear(static_cast<std::uint16_t>(fake + 1), 0), 'X');
  // DOS function 52h returns ES:BX, and the word just below that address holds the first block's
  // segment: BX is 10h here, so the word goes to 0Eh.
  mem().write16(linear(fake, 0x0E), static_cast<std::uint16_t>(fake + 1));
  FarPtr dos = m().vector(0x21);
  hook(0x21, [dos, fake](Machine& mm) {
    if (mm.regs().ah() != 0x52) return mm.chain(dos);
    mm.regs().es = fake;
    mm.regs().bx = 0x10;
  });
  // The copy is still resident, but with its INT 16h answer swallowed and the walk stopped, no way
  // is left to reach it.
  EXPECT_NE(says("-al").find("Tapwright not resident."), std::string::npos);
}

}  // namespace
}  // namespace qv::tw
