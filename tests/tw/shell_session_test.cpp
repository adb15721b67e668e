// TW at the host shell's prompt, as a user meets it: a keyfile recorded from a command typed
// at the prompt, played back, started by an alarm, and the resident unloaded again.
#include <gtest/gtest.h>

#include <array>

#include "tests/tw/tw_fixture.h"
#include "tools/pcshell/command_shell.h"
#include "tools/pcshell/programs.h"

namespace qv::tw {
namespace {

class ShellSessionTest : public testing::TwTest {
 protected:
  // What a command line shows, on a cleared screen.
  std::string output_of(const std::string& line) {
    clear_screen();
    shell_.run_line(line);
    return screen();
  }
  // The next line typed at the prompt (or played into it), and what it shows.
  std::string prompt_output() {
    clear_screen();
    shell_.prompt_and_run();
    return screen();
  }
  pcshell::CommandShell shell_{m()};
};

TEST_F(ShellSessionTest, RecordPlayAlarmAndUnload) {
  const std::string mem_before = output_of("mem");
  EXPECT_NE(output_of("tw").find("Tapwright now resident."), std::string::npos);
  EXPECT_NE(output_of("mem").find("7584  TW        program"), std::string::npos);
  EXPECT_NE(output_of("tw -r DEMO").find("Recording keyfile: DEMO.KEY"), std::string::npos);

  input_.text("DIR\r");
  EXPECT_NE(prompt_output().find("C:\\>DIR\n Directory of C:\\"), std::string::npos);
  // Ctrl+Left Shift+F9 ends the recording; what follows is not recorded.
  input_.bytes({0x1D, 0x2A, 0x43, 0xC3, 0xAA, 0x9D}).text("dir\r");
  EXPECT_NE(prompt_output().find("DEMO     KEY            8"), std::string::npos);
  EXPECT_EQ(file_bytes("DEMO.KEY"), words({0x2044, 0x1749, 0x1352, 0x1C0D}));

  EXPECT_NE(output_of("tw -p DEMO").find("Playing keyfile: DEMO.KEY"), std::string::npos);
  EXPECT_NE(prompt_output().find("C:\\>DIR\n Directory of C:\\"), std::string::npos);

  shell_.run_line("time 11:59");
  shell_.run_line("tw -aa 12:00 DEMO");
  shell_.run_line("wait 1200");
  EXPECT_NE(prompt_output().find("C:\\>DIR\n Directory of C:\\"), std::string::npos);
  EXPECT_NE(output_of("tw -al").find(" 01   12:00  DEMO.KEY\n 02\n"), std::string::npos);

  EXPECT_NE(output_of("tw -u").find("Tapwright unloaded."), std::string::npos);
  EXPECT_EQ(output_of("mem"), mem_before);
  EXPECT_NE(output_of("tw -u").find("Tapwright not resident."), std::string::npos);
}

TEST_F(ShellSessionTest, AMacroRecordedAtThePromptRunsFromItsKeyAndComesBackWithItsTable) {
  const std::vector<std::uint8_t> record_hot_key = {0x1D, 0x2A, 0x43, 0xC3, 0xAA, 0x9D}, alt_m = {0x38, 0x32, 0xB2, 0xB8};
  auto mode = [this] { return copy().get(at::mode); };
  put_file("NOTE.TXT", {'x'});  // something for DIR to list
  const std::string mem_before = output_of("mem");
  EXPECT_NE(output_of("tw -i").find("Interactive code resident."), std::string::npos);

  // The record hot key at the prompt; Alt+M when the box asks for the key; then DIR.
  std::string asked;
  input_.bytes(record_hot_key)
      .when([&](Machine&) { return mode() == Mode::GET_MACRO_KEY; },
            [&](Machine& mm) {
              asked = screen_row(5);
              mm.keyboard().send(alt_m);
            })
      .text("DIR\r");
  EXPECT_NE(prompt_output().find("C:\\>DIR\n Directory of C:\\"), std::string::npos);
  EXPECT_NE(asked.find("Press the macro key to be defined now."), std::string::npos);
  // The hot key again ends it; then Alt+M types the macro into the prompt.
  m().speaker().clear_events();
  input_.bytes(record_hot_key).when([&](Machine&) { return mode() == Mode::NONE; }, [&](Machine& mm) { mm.keyboard().send(alt_m); });
  EXPECT_NE(prompt_output().find("C:\\>DIR\n Directory of C:\\"), std::string::npos);
  EXPECT_EQ(tones().size(), 3u);

  EXPECT_NE(output_of("tw -ms M").find("Exit code 0"), std::string::npos);
  EXPECT_EQ(file_bytes("M.MAC").size(), 1024u);
  EXPECT_NE(output_of("tw -u").find("Tapwright unloaded."), std::string::npos);
  EXPECT_NE(output_of("tw -ml M").find("Tapwright now resident."), std::string::npos);
  input_.bytes(alt_m);
  EXPECT_NE(prompt_output().find("C:\\>DIR\n Directory of C:\\"), std::string::npos);
  EXPECT_NE(output_of("tw -u").find("Tapwright unloaded."), std::string::npos);
  EXPECT_EQ(output_of("mem"), mem_before);
}

TEST_F(ShellSessionTest, UnderKscscreenTwWaitsForItsUnloader) {
  pcshell::add_programs(m().programs());
  if (!m().programs().find("KSCSCREEN") || !m().programs().find("UNLOAD")) GTEST_SKIP() << "no kscscreen";
  auto vectors = [this] {
    std::array<FarPtr, 256> v;
    for (int n = 0; n < 256; ++n) v[n] = m().vector(static_cast<std::uint8_t>(n));
    return v;
  };
  const auto at_start = vectors();
  shell_.run_line("tw");
  shell_.run_line("kscscreen");
  EXPECT_NE(output_of("tw -u").find("Tapwright cannot be unloaded: another program has hooked its interrupts since."),
            std::string::npos);
  EXPECT_NE(output_of("unload").find("Exit code 0"), std::string::npos);
  EXPECT_NE(output_of("tw -u").find("Tapwright unloaded."), std::string::npos);
  EXPECT_EQ(vectors(), at_start);
  m().tick(5);  // ticks and keys still run, through nothing freed
  m().type_char('k');
  EXPECT_EQ(read_keys(1), (std::vector<std::uint16_t>{0x256B}));
}

}  // namespace
}  // namespace qv::tw
