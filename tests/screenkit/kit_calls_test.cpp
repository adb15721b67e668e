/*
 * Checks the wrappers that call the kit and end the program when a call fails. On success they
 * hand the kit's result back; on failure they go through screen_fatal, which writes the error
 * number, the step and the calling module and line, shows them in the error window, runs the
 * cleanup and exits with 1. The failing cases are death tests, so what they check has to reach the
 * child's error output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/kit/kit.h"
#include "screenkit/backdrop.h"
#include "screenkit/kit_calls.h"
#include "screenkit/library.h"
#include "screenkit/screen_fatal.h"
#include "tests/screenkit/fixture_library.h"

namespace qv::screenkit {
namespace {

// What the fatal path leaves for a test to see: the screen as the report showed it, whether
// the font was the ROM's again and that the cleanup ran.
ts::MemoryRenderer* shown_screen = nullptr;
// A death test can't look at the child's memory, so the state is printed. Glyph 176 is one that
// the backdrop loads, so it tells whether the font was put back before the cleanup.
void dump_at_cleanup() {
  const bool rom_font = !kit::kit_page()->glyph_loaded(176);
  std::fprintf(stderr, "cleanup ran, font %s\n%s\n", rom_font ? "reset" : "loaded", shown_screen->text().c_str());
}

class FatalTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    testing::LibraryTest::SetUp();
    // The cleanup is a plain function without arguments and reaches this fixture's screen through
    // the global pointer.
    shown_screen = &screen;
    set_fatal_cleanup(dump_at_cleanup);
    define_error_window(10, "qvdemo");
    // Locking is turned on here because HeldLockEndsWithError15 depends on reads taking the lock.
    set_library_locking(true);
  }
  void TearDown() override {
    // The hook and the window pointer are globals that would outlive the fixture, so they are
    // cleared before the base shuts down.
    set_fatal_cleanup(nullptr);
    error_window = nullptr;
    testing::LibraryTest::TearDown();
  }
};

using FatalDeathTest = FatalTest;

TEST(ScreenErrorText, TableAndUnspecifiedNumbers) {
  EXPECT_STREQ(screen_error_text(12), "Library file is corrupt");
  EXPECT_STREQ(screen_error_text(15), "Library file is locked");
  EXPECT_STREQ(screen_error_text(2), "Error opening file");
  EXPECT_STREQ(screen_error_text(4), "Error writing to file");
  EXPECT_STREQ(screen_error_text(0), "Unspecified Error");
  // 7 and 13 lie between numbers that have texts, so gaps inside the range must give the default
  // too.
  EXPECT_STREQ(screen_error_text(7), "Unspecified Error");
  EXPECT_STREQ(screen_error_text(13), "Unspecified Error");
}

TEST_F(FatalTest, ErrorWindowIsCentredSevenByForty) {
  ASSERT_NE(error_window, nullptr);
  // The border takes a row or column on each side: 7 - 2 is 5 and 40 - 2 is 38.
  EXPECT_EQ(kit::win_rows(error_window), 5);
  EXPECT_EQ(kit::win_cols(error_window), 38);
  EXPECT_FALSE(kit::win_shown(error_window));
}

TEST_F(FatalTest, WrappersHandResultsBack) {
  kit::window* w = must_define_window(2, 3, 4, 20, 0x1F, kit::border_style(1), __LINE__, "qvdemo");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(must_show_window(w, __LINE__, "qvdemo"), 1);
  EXPECT_EQ(must_save_window(w, __LINE__, "qvdemo"), 1);
  EXPECT_NE(must_alloc(100, __LINE__, "qvdemo"), nullptr);
  EXPECT_NE(must_define_event_table(4, nullptr, __LINE__, "qvdemo"), nullptr);
  auto lib = must_open_library(program_library(), __LINE__, "qvdemo");
  kit::form* f = must_read_form("dup_key", {}, nullptr, nullptr, *lib, __LINE__, "qvdemo");
  EXPECT_EQ(must_display_form(f, __LINE__, "qvdemo"), kit::fm_up(f));
  // The key is queued before the form runs, because processing reads keys until something ends it.
  keys.push(kit::kc_esc);
  EXPECT_EQ(must_process_form(0, f, __LINE__, "qvdemo"), kit::ev_escape);
}

TEST_F(FatalDeathTest, MissingLibraryEndsWithError2) {
  EXPECT_EXIT(must_open_library(path("none.vvd"), 42, "qvdemo"), ::testing::ExitedWithCode(1),
              "Error 2: Error opening file\nOpening library .*none.vvd\nIn module qvdemo line 42\n");
}

TEST_F(FatalDeathTest, TheReportIsShownInTheErrorWindow) {
  // The cleanup's dump already holds the report, which shows that the window is drawn before the
  // cleanup runs. The blanks allowed after each text are the window's padding.
  EXPECT_EXIT(must_open_library(path("none.vvd"), 42, "qvdemo"), ::testing::ExitedWithCode(1),
              "cleanup ran, font reset\n(.|\n)*. Error 2: Error opening file *.(.|\n)* In module qvdemo line 42 *.");
}

TEST_F(FatalDeathTest, MissingFormEndsWithError12) {
  auto lib = dl_open(program_library());
  ASSERT_NE(lib, nullptr);
  EXPECT_EXIT(must_read_form("no_such_form", {}, nullptr, nullptr, *lib, 7, "files"), ::testing::ExitedWithCode(1),
              "Error 12: Library file is corrupt\nReading data form no_such_form\nIn module files line 7\n");
}

TEST_F(FatalDeathTest, HeldLockEndsWithError15) {
  const std::string p = write_library("object \"w\"\n frame bottom=2 right=9\n end\n");
  // A directory with the lock's name is what a held lock looks like. It is there before dl_open,
  // which still succeeds; only the read needs the lock and gives up with 15.
  std::filesystem::create_directory(lock_name(p));
  auto lib = dl_open(p);
  ASSERT_NE(lib, nullptr);
  EXPECT_EXIT(must_read_window("w", nullptr, *lib, 99, "qvcdemo"), ::testing::ExitedWithCode(1),
              "Error 15: Library file is locked\nReading window w\nIn module qvcdemo line 99\n");
}

TEST_F(FatalDeathTest, FontIsResetAfterTheBackdropLoadedGlyphs) {
  paint_backdrop();
  // Makes sure that a glyph is loaded beforehand, so that "font reset" in the output is the work
  // of the fatal path.
  ASSERT_TRUE(kit::kit_page()->glyph_loaded(176));
  // screen_fatal takes its number from kit_error. 7 has no text of its own, so the report falls
  // back to "Unspecified Error".
  kit::kit_error = 7;
  EXPECT_EXIT(screen_fatal(5, "confirm", "Displaying window"), ::testing::ExitedWithCode(1),
              "cleanup ran, font reset\n(.|\n)*Error 7: Unspecified Error\nDisplaying window\nIn module confirm line 5\n");
}

TEST_F(FatalDeathTest, LongStepIsCutTo83Characters) {
  const std::string name(120, 'n');
  kit::kit_error = 12;
  // "Reading menu form " is 18 characters long, which leaves 83 - 18 = 65 for the name.
  EXPECT_EXIT(screen_fatal(1, "qvdemo", "Reading menu form %s", name.c_str()), ::testing::ExitedWithCode(1),
              "\nReading menu form n{65}\nIn module");
}

TEST_F(FatalDeathTest, StepArgumentsAreNotFormats) {
  kit::kit_error = 2;
  // The path must come out as written. Used as a format itself, it would make the report read
  // arguments that were not passed, and %n would even write through one.
  EXPECT_EXIT(must_open_library(path("%s%n%x.vvd"), 3, "qvdemo"), ::testing::ExitedWithCode(1),
              "Opening library .*%s%n%x.vvd\n");
}

}  // namespace
}  // namespace qv::screenkit
