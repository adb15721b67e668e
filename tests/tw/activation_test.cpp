// When the resident does its DOS work: only while DOS is free and no disk call runs, never
// nested; the critical-error prompt on row 24; a full disk during a recording.
#include <gtest/gtest.h>

#include "platform/pc/bios_disk.h"
#include "platform/pc/dos_files.h"
#include "tests/tw/tw_fixture.h"

namespace qv::tw {
namespace {

using testing::TwTest;

constexpr std::uint16_t key_a = 0x1E61;

class ActivationTest : public TwTest {
 protected:
  ActivationTest() { put_file("A.KEY", words({key_a})); }
  // A recording whose file the first activation will create.
  void pending_recording() {
    ASSERT_EQ(tw("-r rec").exit_code, 0);
    ASSERT_EQ(copy().get(at::file_init_flag), 0);
  }
  bool activated() { return copy().get(at::file_init_flag) == 1; }
};

TEST_F(ActivationTest, NothingStartsDuringAForegroundCriticalError) {
  pending_recording();
  bool during = true;
  m().programs().add(pc::Program{"WRITER", {}, 0x400, [&](Machine& mm, const pc::ProgramStart& s) {
    mm.bind(FarPtr{s.code_segment, 0x100}, [&](Machine& h) {
      h.sti();
      h.tick(3);  // InDOS is 0 now, but DOS is in the middle of a call
      Registers in;
      in.ax = 0x0100;  // waits for a key through DOS: InDOS 1 and INT 28h
      h.call(0x21, in);
      during = activated();
      h.regs().set_al(3);  // fail
    });
    mm.set_vector(0x24, FarPtr{s.code_segment, 0x100});
    mm.memory().write_asciiz(linear(s.code_segment, 0), "NEW.TXT");
    Registers c;
    c.ax = 0x3C00;
    c.ds = s.code_segment;
    mm.call(0x21, c);
    return 0;
  }});
  m().dos().files().inject_fault(pc::DiskFault{0, false, true, 1});
  input_.ticks(4).text("x");
  m().programs().exec("WRITER", "");
  EXPECT_FALSE(during);
  m().tick(1);
  EXPECT_TRUE(activated());
}

TEST_F(ActivationTest, NothingStartsDuringADiskCall) {
  pending_recording();
  m().disk().set_ticks_per_call(5);
  Registers in;
  in.ax = 0x0201;
  m().call(0x13, in);
  EXPECT_FALSE(activated());
  EXPECT_EQ(copy().get(at::bios_disk_busy), 0);
  m().disk().set_ticks_per_call(0);
  m().tick(1);
  EXPECT_TRUE(activated());
}

TEST_F(ActivationTest, AFullDiskEndsTheRecordingWithItsPips) {
  tw("-r full");
  m().tick(1);
  m().dos().files().set_space_left(4);
  input_.text("abc");
  read_keys(3);
  m().tick(1);
  EXPECT_EQ(copy().get(at::mode), Mode::END_RECORD);
  m().speaker().clear_events();
  m().tick(1);
  EXPECT_EQ(copy().get(at::mode), Mode::NONE);
  EXPECT_EQ(tones().size(), 3u);
  EXPECT_EQ(file_bytes("FULL.KEY"), words({0x1E61, 0x3062}));
  EXPECT_EQ(m().dos().files().open_count(), 0);
}

TEST_F(ActivationTest, AReadErrorDuringPlaybackCanBeAnsweredAndThePlayedKeysGoOn) {
  std::vector<std::uint32_t> played;
  for (std::uint16_t i = 0; i < 20; ++i) played.push_back(0x1E61 + i);
  put_file("MANY.KEY", words(played));
  tw("-p many");
  m().tick(2);
  ASSERT_EQ(read_keys(1), (std::vector<std::uint16_t>{0x1E61}));
  m().dos().files().inject_fault(pc::DiskFault{2, true, false, 1});
  input_.text("r");  // reaches the prompt although keys are being played
  m().tick(1);       // the next read meets the fault; R retries it
  EXPECT_EQ(copy().get(at::mode), Mode::PLAY);
  EXPECT_EQ(copy().get(at::key_play_cnt), m().bios_keyboard().ring_count());  // set aside and back
  EXPECT_EQ(read_keys(19), std::vector<std::uint16_t>(played.begin() + 1, played.end()));
}

// The prompt on the screens it may meet, answered with C and with R.
struct PromptCase {
  bool mono;
  std::uint8_t page;
  char answer;
};
// "ColourPage1AnswerR", "MonoAnswerc": in test names and listings.
std::string Name(const PromptCase& c) {
  return (c.mono ? std::string("Mono") : "ColourPage" + std::to_string(c.page)) + "Answer" + c.answer;
}
void PrintTo(const PromptCase& c, std::ostream* os) { *os << Name(c); }

class PromptTest : public TwTest, public ::testing::WithParamInterface<PromptCase> {
 protected:
  static pc::MachineConfig config() {
    pc::MachineConfig c;
    c.mono_adapter = GetParam().mono;
    return c;
  }
  PromptTest() : TwTest(config()) {}
};

TEST_P(PromptTest, TheCriticalErrorPromptRestoresRow24AndThePendingKeys) {
  const PromptCase& c = GetParam();
  tw("-r crit");
  Registers page;
  page.ax = static_cast<std::uint16_t>(0x0500 | c.page);
  m().call(0x10, page);
  const std::uint16_t seg = c.mono ? 0xB000 : static_cast<std::uint16_t>(0xB800 + c.page * 0x100);
  const std::uint32_t row24 = linear(seg, 24 * 160);
  for (int i = 0; i < 80; ++i) mem().write16(row24 + i * 2, static_cast<std::uint16_t>(0x4E00 | ('A' + i % 26)));
  std::vector<std::uint8_t> before(160);
  mem().read_block(row24, before);

  m().type_char('x');
  m().type_char('y');  // typed before the prompt, delivered after it
  int set_psp_calls = 0;
  FarPtr dos = m().vector(0x21);
  hook(0x21, [&, dos](Machine& mm) {
    if (mm.regs().ah() == 0x50) ++set_psp_calls;
    mm.chain(dos);
  });
  std::string shown;
  input_.then([&](Machine&) { shown = mem().read_string(row24, 160); }).text(std::string(1, c.answer));
  m().dos().files().inject_fault(pc::DiskFault{0, false, true, 1});
  m().speaker().clear_events();
  m().tick(1);

  std::string prompt;
  for (int i = 0; i < 42; ++i) prompt.push_back(shown[static_cast<std::size_t>(i * 2)]);
  EXPECT_EQ(prompt, "Error accessing disk. (C)ancel or (R)etry?");
  EXPECT_EQ(tones().at(0), (std::pair<std::uint32_t, std::uint32_t>{795, 3}));
  std::vector<std::uint8_t> after(160);
  mem().read_block(row24, after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(set_psp_calls, 2);  // one activation: the ticks during the prompt start no other
  if ((c.answer & 0xDF) == 'C') {
    EXPECT_EQ(copy().get(at::mode), Mode::END_RECORD);
    EXPECT_EQ(copy().get(at::tw_error), 0x13);  // the create failed: write protected
  } else {
    EXPECT_EQ(copy().get(at::mode), Mode::RECORD);
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "CRIT.KEY"));
  }
  EXPECT_EQ(read_keys(2), (std::vector<std::uint16_t>{0x2D78, 0x1579}));
}

INSTANTIATE_TEST_SUITE_P(Screens, PromptTest,
                         ::testing::Values(PromptCase{false, 0, 'c'}, PromptCase{false, 0, 'r'},
                                           PromptCase{false, 1, 'C'}, PromptCase{false, 1, 'R'},
                                           PromptCase{true, 0, 'c'}, PromptCase{true, 0, 'R'}),
                         [](const ::testing::TestParamInfo<PromptCase>& info) { return Name(info.param); });

}  // namespace
}  // namespace qv::tw
