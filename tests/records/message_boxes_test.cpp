/*
 * Runs the message, question and status boxes on a test screen and checks what they show, which
 * keys close them and what they return. A box call does not return until it gets a key, so each
 * test queues its probes and keys first and then makes the call. Probes and keys are taken in the
 * order they were queued, so a probe between two keys sees the screen as the earlier key left it.
 * The error box tests add a private folder holding the screen library and switch the current
 * folder to it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/bytes.h"
#include "platform/kit/kit.h"
#include "records/db_error_box.h"
#include "records/db_tables.h"
#include "records/message_boxes.h"
#include "tests/kit/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace qv::records {
namespace {

class BoxTest : public kit::testing::KitTest {
 protected:
  // The screen row holding `text`, and the column it starts at; -1 when it is not shown.
  std::pair<int, int> find(const std::string& text) const {
    for (int r = 0; r < 25; ++r) {
      const auto c = screen.row_text(r).find(text);
      if (c != std::string::npos) return {r, static_cast<int>(c)};
    }
    return {-1, -1};
  }
  // Runs `fn` while the program waits for its next key, and queues the keys after it.
  void when_waiting(std::function<void()> fn) { keys.push_probe(std::move(fn)); }
};

TEST_F(BoxTest, ShortMessageGetsTheSmallestBox) {
  when_waiting([&] {
    auto [row, col] = find("Hello");
    ASSERT_GE(row, 0);
    // Inner width 17: the text at inner column 7, the border one cell left of column 0.
    const int left = col - 7 - 1;
    // The 21 columns are two border cells, a blank on each side and the 17 characters of "Press
    // any key ...", which is the longer line here. "Hello" is centred in the 19 cells between the
    // borders: (19 - 5) / 2 = 7.
    EXPECT_EQ(screen.text_at(row - 1, left, 21), std::string(1, '\xDB') + std::string(19, '\xDF') + '\xDB');
    EXPECT_EQ(screen.at(row - 1, left + 21).ch, ' ') << "21 columns wide";
    EXPECT_EQ(screen.text_at(row + 1, left + 2, 17), "Press any key ...");
    EXPECT_EQ(screen.at(row, col).attr, box_attr);
  });
  keys.push('x');
  EXPECT_EQ(show_message("Hello"), 'x');
  // Once the call has returned, the screen must no longer hold the text.
  EXPECT_EQ(find("Hello").first, -1) << "the box is removed";
}

TEST_F(BoxTest, LongMessageIsCutTo76) {
  // An 80-column screen less two borders and two blanks leaves 76 columns, so the 70 a's and six
  // b's fit exactly and the C's must go.
  const std::string text = std::string(70, 'a') + "bbbbbbCCCC";
  when_waiting([&] {
    auto [row, col] = find(std::string(70, 'a') + "bbbbbb");
    ASSERT_GE(row, 0);
    EXPECT_EQ(col, 2) << "an 80-column box: its border at column 0, the text from inner column 1";
    EXPECT_EQ(find("CCCC").first, -1);
  });
  keys.push(kit::kc_enter);
  show_message(text);
}

TEST_F(BoxTest, TextsAreShownAsTheyAreNeverAsFormats) {
  // If the text were used as a format, %s and %n would read or write through arguments that were
  // never passed.
  when_waiting([&] { EXPECT_GE(find("Store %s%n%x").first, 0); });
  keys.push(kit::kc_esc);
  show_message("Store %s%n%x");
}

TEST_F(BoxTest, YesNoAnswers) {
  // The default decides only what Enter means and which letter is shown. Escape answers no even
  // where yes is the default, y and n count in either case, and other keys such as q or F1 are
  // passed over.
  struct Case {
    bool default_yes;
    std::vector<int> keys;
    int answer;
    const char* line;
  } cases[] = {
      {true, {kit::kc_enter}, 1, "(Y/N)? Y"},  {false, {kit::kc_enter}, 0, "(Y/N)? N"},
      {true, {kit::kc_esc}, 0, "(Y/N)? Y"},    {false, {kit::kc_esc}, 0, "(Y/N)? N"},
      {false, {'q', 'y'}, 1, "(Y/N)? N"},      {true, {'q', kit::kc_f1, 'N'}, 0, "(Y/N)? Y"},
      {false, {'Y'}, 1, "(Y/N)? N"},           {true, {'n'}, 0, "(Y/N)? Y"},
  };
  for (const auto& c : cases) {
    when_waiting([&] { EXPECT_GE(find(c.line).first, 0) << c.line; });
    for (int k : c.keys) keys.push(k);
    EXPECT_EQ(c.default_yes ? ask_default_yes("Save Changes") : ask_default_no("Delete record"), c.answer);
    // The ignored keys must have been read as well, or they would be left to answer the next case.
    EXPECT_EQ(keys.pending(), 0u);
    EXPECT_EQ(extra_yes_keys, nullptr);
  }
}

TEST_F(BoxTest, NoMoreRecordsClosesOnlyOnEnter) {
  when_waiting([&] {
    EXPECT_GE(find("No more Stores on file").first, 0);
    EXPECT_GE(find("Press <Enter> to continue").first, 0);
  });
  keys.push(kit::kc_esc);
  keys.push('y');
  // This probe is queued behind Escape and y, so it runs only after both have been read and
  // refused.
  when_waiting([&] { EXPECT_GE(find("No more Stores on file").first, 0) << "still open after Esc"; });
  keys.push(kit::kc_enter);
  EXPECT_EQ(no_more_records(0), 25);
  EXPECT_EQ(find("No more").first, -1);
}

TEST_F(BoxTest, StatusLineSpacesItsTextOut) {
  kit::window* w = status_line(-1, -1, "Loading - Please wait");
  // The status line does not wait for a key, so the test has to refresh the screen itself before
  // reading it.
  kit::screen_refresh();
  EXPECT_GE(find("L o a d i n g   -   P l e a s e   w a i t").first, 0);
  EXPECT_TRUE(kit::win_shown(w));
  // The 21 characters of the text with a blank between each pair take 21 + 20 = 41 columns, and
  // the window adds one on each side.
  EXPECT_EQ(kit::win_cols(w), 41 + 2);
  // status_line hands its window back still open, so taking it down is up to the caller.
  kit::win_hide(w);
  kit::win_remove(w);
}

TEST_F(BoxTest, TitleLineAcrossTheTop) {
  kit::window* w = title_line(7, 1.0);
  kit::screen_refresh();
  EXPECT_EQ(screen.text_at(0, 7, 12), "Quorvane 1.0");
  EXPECT_EQ(screen.at(0, 7).attr, 0x02);
  kit::win_remove(w);
}

// The database error box reads its form from the screen library in the current folder: a copy
// of the built library in a folder of the test's own, since tests running at once would find
// each other's lock on the one in the build.
class DbErrorBoxTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    // The current folder belongs to the whole process, so the old one is noted before the switch.
    was = std::filesystem::current_path();
    std::filesystem::copy_file(QV_TEST_BINARY_DIR "/data/qvscreen.vvd", folder / "qvscreen.vvd");
    std::filesystem::current_path(folder.path());
  }
  void TearDown() override {
    // This leaves the temporary folder before the fixture's members are destroyed and the folder
    // with them.
    std::filesystem::current_path(was);
    BoxTest::TearDown();
  }
  qv::testing::TempDir folder;
  std::filesystem::path was;
};

TEST_F(DbErrorBoxTest, ShowsTheStepAndClosesOnlyOnEscape) {
  when_waiting([&] {
    EXPECT_GE(find("492").first, 0);
    EXPECT_GE(find("Attempted to position after end of file").first, 0);
    EXPECT_GE(find("QVSTORES").first, 0);
    EXPECT_GE(find("position").first, 0);
  });
  // Both keys must be ignored. The next probe runs after them and still finds the box.
  keys.push(kit::kc_enter);
  keys.push('x');
  when_waiting([&] { EXPECT_GE(find("QVSTORES").first, 0) << "still open"; });
  keys.push(kit::kc_esc);
  EXPECT_EQ(show_db_error(2, -8, "QVSTORES"), 1);
  EXPECT_EQ(find("QVSTORES").first, -1);
  // The record holds the error number in bytes 0 and 1, the message from 2, the table name from 48
  // and the step from 100. Status -8 gives 492 and -6 gives 494, so both fit 500 plus the status.
  EXPECT_EQ(get_i16(db_error_record, 0), 492);
  EXPECT_EQ(get_text(db_error_record, 100, 22), "position");

  // Read once: the library is not needed again.
  qv::testing::TempDir empty;
  // There is no library in this folder, so the second box can only come from the form already in
  // memory.
  std::filesystem::current_path(empty.path());
  when_waiting([&] { EXPECT_GE(find("494").first, 0); });
  keys.push(kit::kc_esc);
  EXPECT_EQ(show_db_error(4, -6, "QVLASTPL"), 1);
  EXPECT_EQ(get_text(db_error_record, 2, 46), "Duplicate key");
}

TEST_F(DbErrorBoxTest, TableFailuresReachTheBoxOnceRegistered) {
  // Once the hooks are in, report_db_error shows the box instead of writing to standard error, so
  // it too needs a key queued beforehand.
  register_screen_hooks();
  when_waiting([&] { EXPECT_GE(find("Error opening index file").first, 0); });
  keys.push(kit::kc_esc);
  report_db_error(STEP_OPEN, static_cast<db::io_status>(-22), "QVACTIVS");
  EXPECT_EQ(get_text(db_error_record, 48, 52), "QVACTIVS");
  EXPECT_EQ(get_text(db_error_record, 100, 22), "open");
  // The reporter is shared by the whole process and is taken out again, so later tests do not stop
  // at a box waiting for a key.
  set_db_error_reporter(nullptr);
}

}  // namespace
}  // namespace qv::records
