// The DOS console: INT 28h while a console function waits, with InDOS set; buffered input;
// Ctrl-C through INT 23h; output through the video BIOS.
#include <gtest/gtest.h>

#include "platform/pc/bios_video.h"
#include "tests/pc/pc_fixture.h"

namespace qv::pc {
namespace {

using testing::PcTest;

class DosConsoleTest : public PcTest {
 protected:
  // Hooks INT 28h and records InDOS at each call.
  void watch_idle() {
    hook(0x28, [this](Machine& mm) { idle_in_dos_.push_back(mm.dos().in_dos()); });
  }
  std::vector<int> idle_in_dos_;
};

TEST_F(DosConsoleTest, WaitingForAKeyIssuesInt28WithInDosSet) {
  watch_idle();
  input_.rounds(3).text("x");
  EXPECT_EQ(m().dos().in_dos(), 0);
  Registers out = dos(0x0800);
  EXPECT_EQ(out.al(), 'x');
  ASSERT_EQ(idle_in_dos_.size(), 4u);  // once before each idle round
  for (int v : idle_in_dos_) EXPECT_EQ(v, 1);
  EXPECT_EQ(m().dos().in_dos(), 0);
}

TEST_F(DosConsoleTest, BufferedInputEditsAndEchoes) {
  watch_idle();
  std::uint16_t seg = scratch();
  mem().write8(linear(seg, 0), 10);
  input_.text("dirx").key(0x0E08).text("\r");
  Registers in = regs(0x0A00);
  in.ds = seg;
  dos(in);
  EXPECT_EQ(mem().read8(linear(seg, 1)), 3);
  EXPECT_EQ(mem().read_string(linear(seg, 2), 4, '\r'), "dir");
  EXPECT_EQ(screen_row(0), "dir");
  EXPECT_FALSE(idle_in_dos_.empty());
}

TEST_F(DosConsoleTest, ExtendedKeyComesAsZeroThenScanCode) {
  input_.key(0x3B00);
  EXPECT_EQ(dos(0x0700).al(), 0);
  EXPECT_EQ(dos(0x0700).al(), 0x3B);
}

TEST_F(DosConsoleTest, ControlCCallsInt23AndEndsTheProgramWhenItSaysSo) {
  for (bool abort : {true, false}) {
    SCOPED_TRACE(abort);
    int breaks = 0;
    m().programs().add(Program{"READER", {}, 0x400, [&, abort](Machine& mm, const ProgramStart& s) {
      mm.bind(FarPtr{s.code_segment, 0x100}, [&, abort](Machine& m2) {
        ++breaks;
        m2.regs().set_carry(abort);
      });
      Registers set;
      set.ax = 0x2523;
      set.ds = s.code_segment;
      set.dx = 0x100;
      mm.call(0x21, set);
      Registers in;
      in.ax = 0x0100;
      return mm.call(0x21, in).al();  // the key read after a Ctrl-C that was let go
    }});
    input_.key(0x2E03);
    if (!abort) input_.text("k");
    auto r = m().programs().exec("READER", "");
    EXPECT_EQ(breaks, 1);
    if (abort) {
      EXPECT_EQ(r.how, TerminationType::control_c);
    } else {
      EXPECT_EQ(r.how, TerminationType::normal);
      EXPECT_EQ(r.exit_code, 'k');
    }
    EXPECT_EQ(m().dos().in_dos(), 0);
  }
}

TEST_F(DosConsoleTest, StringOutputGoesThroughTeletypeAndScrolls) {
  std::uint16_t seg = scratch();
  mem().write_asciiz(linear(seg, 0), "line\r\n$");
  Registers in = regs(0x0900);
  in.ds = seg;
  for (int i = 0; i < 26; ++i) dos(in);
  EXPECT_EQ(screen_row(0), "line");
  EXPECT_EQ(screen_row(23), "line");
  EXPECT_EQ(screen_row(24), "");
  EXPECT_EQ(m().video().display().cursor_row(), 24);
  dos(0x0200, 0, 0, 7);  // BEL sounds, prints nothing
  EXPECT_FALSE(m().speaker().events().empty());
}

}  // namespace
}  // namespace qv::pc
