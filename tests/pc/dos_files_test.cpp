// File calls on drive C: the host folder, names folded to 8.3 without regard to case,
// names that would leave the folder refused, DOS error codes, and critical errors.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/pc/bios_disk.h"
#include "platform/pc/bios_print_screen.h"
#include "platform/pc/bios_video.h"
#include "platform/pc/dos_files.h"
#include "tests/pc/pc_fixture.h"

namespace qv::pc {
namespace {

using testing::PcTest;
namespace fs = std::filesystem;

class DosFilesTest : public PcTest {
 protected:
  // 100h paragraphs give 4096 bytes that the tests share out by offset: transfer data at 200h, the
  // current folder at 300h, bound handlers at 800h and 900h. A new use has to keep clear of these.
  std::uint16_t seg_ = scratch(0x100);
  Registers file_call(std::uint16_t ax, std::string_view name, std::uint16_t cx = 0) {
    return dos(named(ax, seg_, name, cx));
  }
  // A failure is reported here but does not stop the test, and the value returned is then the
  // error code, not a handle.
  std::uint16_t create(std::string_view name) {
    Registers r = file_call(0x3C00, name);
    EXPECT_FALSE(r.carry()) << name;
    return r.ax;
  }
  // Given data, its length is the count. Without data, `count` is used, which serves reads and the
  // write of zero bytes. A read leaves its bytes at seg_:200h for the caller to look at.
  Registers io(std::uint16_t ah, std::uint16_t handle, std::string_view data = {}, std::uint16_t count = 0) {
    mem().write_block(linear(seg_, 0x200), std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    Registers r = regs(static_cast<std::uint16_t>(ah << 8), handle, data.empty() ? count : static_cast<std::uint16_t>(data.size()), 0x200);
    r.ds = seg_;
    return dos(r);
  }
  // Binary mode keeps the bytes as written, with no change of line ends. A file that cannot be
  // opened gives an empty string. The tests close their handle before they look here.
  std::string host_file(const std::string& name) {
    std::ifstream f(dir_.path() / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
  }
};

TEST_F(DosFilesTest, CreateWriteSeekReadDelete) {
  std::uint16_t h = create("c:\\notes.txt");
  EXPECT_GE(h, 5);  // 0-4 are the standard devices
  EXPECT_EQ(io(0x40, h, "hello").ax, 5);
  // CX:DX is the offset, high word first, and AL the origin. From offset 1 a read of 100 bytes
  // returns only the 4 that remain, without an error.
  Registers seek = regs(0x4200, h, 0, 1);
  EXPECT_EQ(dos(seek).ax, 1);
  EXPECT_EQ(io(0x3F, h, {}, 100).ax, 4);
  EXPECT_EQ(mem().read_string(linear(seg_, 0x200), 4), "ello");
  EXPECT_EQ(dos(regs(0x4202, h, 0, 0)).ax, 5);  // from the end
  EXPECT_FALSE(dos(regs(0x3E00, h)).carry());
  // The first close gave the handle up, so the same number is refused the second time.
  EXPECT_EQ(dos(regs(0x3E00, h)).ax, dos_error::invalid_handle);
  EXPECT_EQ(host_file("NOTES.TXT"), "hello");
  EXPECT_FALSE(file_call(0x4100, "Notes.Txt").carry());
  EXPECT_FALSE(fs::exists(dir_.path() / "NOTES.TXT"));
}

TEST_F(DosFilesTest, NamesFoldToShortNamesWithoutRegardToCase) {
  { std::ofstream(dir_.path() / "mixed.dat") << "abc"; }
  // The host names are made in lower and mixed case on purpose: a lookup that simply turned the
  // name to capitals would miss them on a host whose file names are case sensitive.
  fs::create_directories(dir_.path() / "sub");
  { std::ofstream(dir_.path() / "sub" / "Inner.Txt") << "in"; }
  Registers r = file_call(0x3D00, "MIXED.DAT");
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(io(0x3F, r.ax, {}, 10).ax, 3);
  EXPECT_FALSE(file_call(0x3D00, "c:/SUB/inner.txt").carry());
  // Folder parts are resolved in turn, so stepping down, up and down again is accepted as long as
  // no step goes above the root.
  EXPECT_FALSE(file_call(0x3D00, "\\sub\\..\\sub\\.\\INNER.TXT").carry());
  // Long names are cut to 8.3 as DOS cuts them.
  create("longfilename.text");
  EXPECT_TRUE(fs::exists(dir_.path() / "LONGFILE.TEX"));
  // The current folder takes part.
  EXPECT_FALSE(file_call(0x3B00, "sub").carry());
  // With SUB current, a bare name is looked up inside it, and one step up still reaches the root
  // of the drive.
  EXPECT_FALSE(file_call(0x3D00, "inner.txt").carry());
  EXPECT_FALSE(file_call(0x3D00, "..\\mixed.dat").carry());
  // DL 0 asks about the default drive. The answer comes back at DS:SI without drive letter or
  // leading backslash.
  Registers cwd = regs(0x4700);
  cwd.ds = seg_;
  cwd.si = 0x300;
  EXPECT_FALSE(dos(cwd).carry());
  EXPECT_EQ(mem().read_string(linear(seg_, 0x300), 64), "SUB");
}

TEST_F(DosFilesTest, NamesThatWouldLeaveTheDriveAreRefused) {
  struct Case {
    std::string name;
    std::uint16_t error;
  };
  // Going down one folder and up two is refused even though the path starts inside the drive. A
  // device name is refused with or without an extension. A wildcard gives file not found in the
  // last part but path not found in a folder part.
  std::vector<Case> cases = {
      {"..\\x.txt", dos_error::path_not_found},
      {"\\..\\x.txt", dos_error::path_not_found},
      {"sub\\..\\..\\x.txt", dos_error::path_not_found},
      {"d:x.txt", dos_error::invalid_drive},
      {"a:\\x.txt", dos_error::invalid_drive},
      {"CON", dos_error::access_denied},
      {"nul.txt", dos_error::access_denied},
      {"lpt1", dos_error::access_denied},
      {"x?.txt", dos_error::file_not_found},
      {"a*b\\x.txt", dos_error::path_not_found},
      {"", dos_error::access_denied},
  };
  fs::create_directories(dir_.path() / "sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Create, open, delete and create-new must agree on each name, so that no single call offers a
    // way round the check.
    for (std::uint16_t ax : {0x3C00, 0x3D02, 0x4100, 0x5B00}) {
      Registers r = file_call(ax, c.name);
      EXPECT_TRUE(r.carry());
      EXPECT_EQ(r.ax, c.error);
    }
  }
  // An absolute host path is a path on drive C:, not on the host.
  fs::create_directories(dir_.path() / "etc");
  // The leading slash means the root of drive C:, which is the fixture's folder; the ETC folder is
  // made there first so that the create can succeed.
  create("/etc/qv_probe.txt");
  EXPECT_TRUE(fs::exists(dir_.path() / "etc" / "QV_PROBE.TXT"));
  EXPECT_FALSE(fs::exists("/etc/qv_probe.txt"));
  // The current folder is the root here, so there is no parent to change to.
  EXPECT_EQ(file_call(0x3B00, "..").ax, dos_error::path_not_found);
}

TEST_F(DosFilesTest, ErrorCodesOfTheFileCalls) {
  fs::create_directories(dir_.path() / "dir");
  // A missing last part and a missing folder on the way to it give different codes.
  EXPECT_EQ(file_call(0x3D00, "missing.txt").ax, dos_error::file_not_found);
  EXPECT_EQ(file_call(0x3D00, "nodir\\missing.txt").ax, dos_error::path_not_found);
  // Access modes are 0 to 2. Mode 3 is refused for its own sake: x.txt does not exist, yet the
  // answer is not file not found.
  EXPECT_EQ(file_call(0x3D03, "x.txt").ax, dos_error::invalid_access);
  EXPECT_EQ(file_call(0x3D00, "dir").ax, dos_error::access_denied);
  EXPECT_EQ(file_call(0x4100, "dir").ax, dos_error::access_denied);
  create("once.txt");
  // Function 5Bh fails on a file that exists, where 3Ch would empty it. The name matches in spite
  // of its case.
  Registers again = file_call(0x5B00, "ONCE.TXT");
  EXPECT_TRUE(again.carry());
  EXPECT_EQ(again.ax, dos_error::file_exists);
  Registers ro = file_call(0x3D00, "once.txt");
  EXPECT_EQ(io(0x40, ro.ax, "no").ax, dos_error::access_denied);
  // Twenty handles fit a program's table; five are taken by the devices.
  int opened = 0;
  // Thirty tries are more than the table can hold, so the loop is meant to end by the error and
  // not by its own count.
  for (int i = 0; i < 30; ++i) {
    Registers r = file_call(0x3D00, "once.txt");
    if (r.carry()) {
      EXPECT_EQ(r.ax, dos_error::too_many_open_files);
      break;
    }
    ++opened;
  }
  // The handle from create and the read-only one are still open, which leaves 20 - 5 - 2 = 13 free
  // entries.
  EXPECT_EQ(opened, 20 - 5 - 2);
}

TEST_F(DosFilesTest, WriteOfNothingTruncatesAndSeekBeforeStartWritesNothing) {
  std::uint16_t h = create("t.txt");
  io(0x40, h, "abcdef");
  // The write of zero bytes cuts the file at the pointer, so moving to offset 2 first leaves "ab".
  dos(regs(0x4200, h, 0, 2));
  EXPECT_EQ(io(0x40, h, {}, 0).ax, 0);
  // CX:DX is a signed 32-bit number, here -16, counted from the current position 2, so the target
  // is -14. A write there has to report 0 bytes and leave the file as it was.
  dos(regs(0x4201, h, 0xFFFF, 0xFFF0));  // 16 bytes before the start
  EXPECT_EQ(io(0x40, h, "zz").ax, 0);
  dos(regs(0x3E00, h));
  EXPECT_EQ(host_file("T.TXT"), "ab");
}

TEST_F(DosFilesTest, AFullDiskWritesWhatFitsAndSaysSoInTheCount) {
  // Room for 6 bytes: "abcd" takes 4, "efgh" gets only its first 2 in, and "i" finds none left.
  m().dos().files().set_space_left(6);
  std::uint16_t h = create("full.dat");
  EXPECT_EQ(io(0x40, h, "abcd").ax, 4);
  Registers r = io(0x40, h, "efgh");
  EXPECT_FALSE(r.carry());  // no error: only the count says it
  EXPECT_EQ(r.ax, 2);
  EXPECT_EQ(io(0x40, h, "i").ax, 0);
  EXPECT_EQ(dos(regs(0x4200, h, 0, 1)).ax, 1);  // rewriting bytes already there needs no room
  // XY goes over the b and c at offsets 1 and 2, so the length stays 6 and no space is used.
  EXPECT_EQ(io(0x40, h, "XY").ax, 2);
  dos(regs(0x3E00, h));
  EXPECT_EQ(host_file("FULL.DAT"), "aXYdef");
  EXPECT_EQ(m().dos().files().space_left(), 0u);
}

TEST_F(DosFilesTest, StandardHandlesReachTheConsoleAndPrinter) {
  // Handles 1 and 4 are open from the start: 1 writes to the screen and 4 to the printer.
  EXPECT_EQ(io(0x40, 1, "hi").ax, 2);
  EXPECT_EQ(m().video().display().at(0, 0).ch, 'h');
  EXPECT_EQ(io(0x40, 4, "paper").ax, 5);
  EXPECT_EQ(m().print_screen().printer_output(), "paper");
}

TEST_F(DosFilesTest, DiskCallsGoThroughInt13AndMayTakeTicks) {
  std::uint32_t before = m().disk().calls();
  std::uint16_t h = create("d.txt");
  io(0x40, h, "x");
  // The create and the write cost one disk call each.
  EXPECT_EQ(m().disk().calls(), before + 2);
  // A hook on INT 13h sees the call; ticks during it find DOS busy.
  std::vector<int> in_dos_at_tick;
  FarPtr tick = m().vector(0x1C);
  m().bind(FarPtr{seg_, 0x900}, [&, tick](Machine& mm) {
    in_dos_at_tick.push_back(mm.dos().in_dos());
    mm.chain(tick);
  });
  m().set_vector(0x1C, FarPtr{seg_, 0x900});
  // One write is one disk call, so it takes two ticks, and both hook calls must find InDOS at 1.
  m().disk().set_ticks_per_call(2);
  std::uint32_t t = m().ticks();
  io(0x40, h, "y");
  EXPECT_EQ(m().ticks(), t + 2);
  EXPECT_EQ(in_dos_at_tick, (std::vector<int>{1, 1}));
}

// Faults are injected into the disk layer and the INT 24h handler's answer decides how the file
// call ends. Registers and error mode are recorded inside the handler, because the error mode is
// back at 0 once the call returns.
class CriticalErrorTest : public DosFilesTest {
 protected:
  // Installs an INT 24h handler that gives `answers` in turn and records what it was told.
  void answer_with(std::vector<CriticalAnswer> answers) {
    answers_ = std::move(answers);
    m().bind(FarPtr{seg_, 0x800}, [this](Machine& mm) {
      calls_.push_back(mm.regs());
      error_mode_ = mm.dos().error_mode();
      // The current call is already in calls_, so the first one picks answer 0, and the last
      // answer repeats when they run out. The list must not be empty, or the index would wrap
      // below zero. calls_ is not cleared by answer_with, so a longer second list in the same test
      // would not begin at its first answer.
      mm.regs().set_al(static_cast<std::uint8_t>(answers_[std::min(calls_.size(), answers_.size()) - 1]));
    });
    m().set_vector(0x24, FarPtr{seg_, 0x800});
  }
  std::vector<CriticalAnswer> answers_;
  std::vector<Registers> calls_;
  int error_mode_ = -1;
};

TEST_F(CriticalErrorTest, RetryThenSuccess) {
  answer_with({CriticalAnswer::retry});
  // The fault strikes once, so the retry goes through: one handler call, and a handle that can be
  // written to.
  m().dos().files().inject_fault(DiskFault{0, false, true, 1});
  std::uint16_t h = create("crit.txt");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].di, 0);                     // write protect
  EXPECT_EQ(calls_[0].al(), 2);                   // drive C:
  EXPECT_EQ(calls_[0].ah() & 0x01, 1);            // writing
  EXPECT_EQ(calls_[0].ah() & 0x38, 0x18);         // fail and retry allowed, not ignore
  EXPECT_EQ(error_mode_, 1);
  EXPECT_EQ(m().dos().error_mode(), 0);
  EXPECT_EQ(io(0x40, h, "ok").ax, 2);
}

TEST_F(CriticalErrorTest, FailAndIgnoreAnswers) {
  struct Case {
    CriticalAnswer answer;
    bool carry;
    std::uint16_t ax;
  };
  for (const auto& c : {Case{CriticalAnswer::fail, true, 0x13}, Case{CriticalAnswer::ignore, false, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // The file is created before the fault is set, so that the write and not the create runs into
    // it.
    std::uint16_t h = create("w.txt");
    answer_with({c.answer});
    m().dos().files().inject_fault(DiskFault{0, false, true, 1});
    Registers r = io(0x40, h, "data");
    EXPECT_EQ(r.carry(), c.carry);
    // Fail returns the critical error as a DOS error, 13h plus code 0 for write protect. Ignore
    // returns with carry clear and a count of 0.
    EXPECT_EQ(r.ax, c.ax);
    dos(regs(0x3E00, h));
  }
  // Ignore is not offered for a create: it counts as fail.
  answer_with({CriticalAnswer::ignore});
  // Code 2 is drive not ready. The ignore answer turns into a fail, so the create returns that
  // error and no handle.
  m().dos().files().inject_fault(DiskFault{2, false, true, 1});
  Registers r = file_call(0x3C00, "n.txt");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::not_ready);
}

TEST_F(CriticalErrorTest, AbortEndsTheProgram) {
  // The abort ends the program from inside its INT 21h call, so its own exit code plays no part.
  m().programs().add(Program{"WRITER", {}, 0x400, [](Machine& mm, const ProgramStart& s) {
    mm.memory().write_asciiz(linear(s.code_segment, 0), "A.TXT");
    Registers c;
    c.ax = 0x3C00;
    c.ds = s.code_segment;
    mm.call(0x21, c);
    return 0;
  }});
  answer_with({CriticalAnswer::abort});
  m().dos().files().inject_fault(DiskFault{0, false, true, 1});
  auto r = m().programs().exec("WRITER", "");
  EXPECT_EQ(r.how, TerminationType::critical_error);
  // DOS was busy and in critical-error mode when the program was cut off; either value left at 1
  // would make later callers think it still is.
  EXPECT_EQ(m().dos().in_dos(), 0);
  EXPECT_EQ(m().dos().error_mode(), 0);
}

}  // namespace
}  // namespace qv::pc
