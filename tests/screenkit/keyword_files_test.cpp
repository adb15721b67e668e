/*
 * Loads the help text and the choice lists from files into kit memory files. The two differ on
 * failure: help that can't be read gives null and the program goes on without it, while a missing
 * choice file ends the process with a report.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/kit/kit.h"
#include "screenkit/keyword_files.h"
#include "tests/screenkit/fixture_library.h"

namespace qv::screenkit {
namespace {

using KeywordFilesTest = testing::LibraryTest;
using KeywordFilesDeathTest = testing::LibraryTest;

TEST_F(KeywordFilesTest, HelpTextGoesToTheHelpWindow) {
  kit::memory_file* mf = load_help_text(QV_TEST_BINARY_DIR "/data/qvhelp.txt");
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(kit::help_file(), mf);
  EXPECT_EQ(mf->row_capacity(), 150);
  EXPECT_EQ(mf->row_width(), 512);
  EXPECT_NE(mf->options() & kit::mf_scroll_past_end, 0);
  ASSERT_EQ(kit::mf_kwdset("*STORE ID", *mf), 1);
  EXPECT_GT(mf->block_rows(), 0);
}

TEST_F(KeywordFilesTest, UnreadableHelpMeansNoHelpText) {
  // Cleared first, so that the null help file checked at the end shows that neither failed load
  // installed anything.
  kit::help_set_file(nullptr);
  EXPECT_EQ(load_help_text(path("qvhelp.txt")), nullptr);
  std::ofstream big(path("big.txt"));
  // 151 lines are one more than the 150 rows allowed; the load is refused as a whole, not cut
  // short.
  for (int i = 0; i < 151; ++i) big << "line\n";
  big.close();
  EXPECT_EQ(help_load(path("big.txt"), 150), nullptr);
  EXPECT_EQ(kit::kit_error, 9);
  EXPECT_EQ(kit::help_file(), nullptr);
}

TEST_F(KeywordFilesTest, ChoiceListsAreFiftyRowsOfEighty) {
  auto mf = load_choice_file(__LINE__, "qvdemo", QV_TEST_BINARY_DIR "/data/qv.chc");
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(mf->row_capacity(), 50);
  EXPECT_EQ(mf->row_width(), 80);
  ASSERT_EQ(kit::mf_kwdset("*PORTS", *mf), 1);
  EXPECT_EQ(mf->block_row(0), "COM1");
}

TEST_F(KeywordFilesDeathTest, MissingChoiceFileIsFatal) {
  // EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test run, and
  // matches the pattern against the child's error output.
  EXPECT_EXIT(load_choice_file(12, "qvdemo", path("qv.chc")), ::testing::ExitedWithCode(1),
              "Error 2: Error opening file\nReading file .*qv.chc\nIn module qvdemo line 12\n");
}

}  // namespace
}  // namespace qv::screenkit
