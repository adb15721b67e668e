// The activity log, line by line, with the kit's clock and date fixed.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/tick_clock.h"
#include "engine/activity_log.h"
#include "platform/kit/kit.h"
#include "platform/textscreen/memory_renderer.h"
#include "platform/textscreen/scripted_keys.h"
#include "tests/support/temp_dir.h"

namespace qv::engine {
namespace {

// A status line under an entry is indented by this much, which is less than the 50 characters that
// stand before the entry's own text.
const std::string blanks34(34, ' ');

// Every test starts with an empty folder and an open log in it, and with a clock that stands
// still, so whole lines can be compared.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::kit_devices d;
    d.renderer = &screen_;
    d.keys = &keys_;
    d.clock = &clock_;
    // tm_mon counts from 0, so 2 is March, and tm_year counts from 1900; the log shows this day as
    // 03/07/24.
    d.today = [] {
      std::tm t{};
      t.tm_year = 2024 - 1900;
      t.tm_mon = 2;
      t.tm_mday = 7;
      return t;
    };
    // The kit gets its clock and date before the log is opened, and TearDown undoes the two in
    // reverse order.
    ASSERT_EQ(kit::kit_startup(d), 1);
    ASSERT_EQ(log_open(path_.string()), 1);
  }
  void TearDown() override {
    log_close();
    kit::kit_shutdown();
  }
  // Reads the file while the log may still be open, so an entry has to be in the file by the time
  // log_entry returns.
  std::string contents() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ts::MemoryRenderer screen_;
  ts::ScriptedKeys keys_;
  // 10:11:12
  ManualTickClock clock_{seconds_to_ticks(10 * 3600 + 11 * 60 + 12) + 1};
  // Must stay declared before path_, whose initialiser uses it.
  qv::testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "ACT1.LOG";
};

// The first 30 characters of a line, the same for each entry here because date and time are fixed.
const std::string head = "03/07/24 10:11:12     QV      ";

// After the head come the store id, right-aligned in 5 columns, the activity in 5 and the kind in
// 7, with one blank after each. With both ids empty that leaves 5 + 1 + 5 + 1 = 12 blanks before
// RESTART.
TEST_F(LogTest, ColumnsOfAnEntry) {
  log_entry("ACT", "005", kind_dial, 0, "Attempt # %d", 1);
  // Ids of 7 characters are cut to 5; empty ones leave their columns blank.
  log_entry("ACTIVIT", "1234567", kind_sent, 0, "%s to %s  Bytes: %ld", "A.DAT", "B.DAT", 12L);
  log_entry("", "", kind_restart, 0, "Restarting store mode.");
  EXPECT_EQ(contents(), head + "  005 ACT   DIAL    Attempt # 1\n" +
                            head + "12345 ACTIV SENT    A.DAT to B.DAT  Bytes: 12\n" +
                            head + "            RESTART Restarting store mode.\n");
}

// A status from -16000 down is a warning about the code left once 16000 is taken off: -16013 warns
// of error 13, and -16000 leaves 0, a success. An END entry states its outcome even for a success;
// the DIAL and SENT entries add a line only for an error or a warning.
TEST_F(LogTest, SecondLines) {
  struct Case {
    int kind;
    int status;
    std::string second;  // what follows the entry's own line
  } cases[] = {
      {kind_dial, 0, ""},
      {kind_dial, -13, blanks34 + "**** ERROR **** Error 13 = No carrier\n\n"},
      {kind_dial, -999, blanks34 + "**** ERROR **** Error 999 = Unknown Error\n\n"},
      {kind_dial, -16013, blanks34 + "**** WARNING **** Error 13 = No carrier\n\n"},
      {kind_dial, -16000, ""},
      {kind_dial, -1500, ""},
      {kind_sent, 6, ""},
      {kind_end, 0, blanks34 + "Status: Successful\n\n"},
      {kind_end, -16000, blanks34 + "Status: Successful\n\n"},
      {kind_end, -55, blanks34 + "**** ERROR **** Error 55 = Call failed\n\n"},
      {kind_end, -16055, blanks34 + "**** WARNING **** Error 55 = Call failed\n\n"},
      {kind_end, -1500, blanks34 + "Status: Unknown Error\n\n"},
  };
  for (const auto& c : cases) {
    // The log appends, so each case closes it and removes the file; otherwise the earlier cases
    // would still be in contents().
    log_close();
    std::filesystem::remove(path_);
    ASSERT_EQ(log_open(path_.string()), 1);
    log_entry("ACT1", "005", c.kind, c.status, "Entry");
    const std::string first = head + "  005 ACT1  " + (c.kind == kind_end ? "END    " : c.kind == kind_sent ? "SENT   " : "DIAL   ") + " Entry\n";
    EXPECT_EQ(contents(), first + c.second) << "kind " << c.kind << ", status " << c.status;
  }
}

TEST_F(LogTest, ALongEntryIsCutAt255Characters) {
  const std::string name(300, 'n');
  log_entry("ACT1", "005", kind_sent, 0, "%s", name.c_str());
  const std::string text = contents();
  ASSERT_FALSE(text.empty());
  // The limit holds for the whole line, not for the text alone: 50 characters of columns leave
  // room for 205 of the 300 letters. The newline comes on top.
  EXPECT_EQ(text.size(), 255u + 1);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(LogTest, RunsAppendToTheSameFileFoundInAnyCase) {
  log_entry("ACT1", "", kind_begin, 0, "Begin activity");
  log_close();
  ASSERT_EQ(log_open((dir_ / "act1.log").string()), 1);
  log_entry("ACT1", "", kind_begin, 0, "Begin activity");
  EXPECT_EQ(contents(), head + "      ACT1  BEGIN   Begin activity\n" + head + "      ACT1  BEGIN   Begin activity\n");
  // Opening act1.log has to continue ACT1.LOG rather than start a second file beside it.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "act1.log"));
}

TEST_F(LogTest, WithoutALogEntriesGoNowhere) {
  log_close();
  // A missing log is no failure for the caller: log_entry still returns 1, also after a log_open
  // that failed.
  EXPECT_EQ(log_entry("ACT1", "", kind_end, -34, "Opening port %s", "COM1"), 1);
  EXPECT_EQ(log_open((dir_ / "no such folder" / "X.LOG").string()), 0);
  EXPECT_EQ(log_entry("ACT1", "", kind_end, -34, "Opening port %s", "COM1"), 1);
  EXPECT_EQ(contents(), "");
}

}  // namespace
}  // namespace qv::engine
