// The validators: each accepts or refuses a text, and a refusal shows its own message (one of
// them none). The message is read off the screen while its box waits for a key.
#include "ui/validators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/db_tables.h"
#include "records/table_operations.h"
#include "tests/ui/ui_fixture.h"

namespace qv::ui::testing {
namespace {

// result starts at -1, which is neither of the answers the tests expect (1 accepted, 0 refused).
struct outcome {
  int result = -1;
  std::string message;  // the box's first line, or empty when no box was shown
};

class Validators : public UiTest {
 protected:
  // The tables stay open through the test, since no editor runs here to open them and the id test
  // both saves and looks up records. A failed open ends the test before its body runs.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_EQ(records::db_open_all(), 0);
  }

  // Runs a validator on a text, the form given, and reads the box it shows.
  outcome check(kit::kit_function validator, const std::string& text, kit::form* form = nullptr) {
    outcome o;
    // The probe is queued ahead of the Enter, so it reads the screen while the box is still up. It
    // holds o by reference, so the loop below must empty the queue before o goes out of scope; a
    // left-over Enter would also answer the box of the next check.
    keys.push_probe([&] { o.message = box_line(); });
    keys.push(kit::kc_enter);
    kit::kit_call c;
    c.frm = form;
    c.text = text;
    o.result = validator(c);
    while (keys.pending() > 0) keys.poll_key();  // no box took them
    return o;
  }

  // The line above "Press any key ..." between the box's borders.
  std::string box_line() const {
    // Row 0 is skipped because the message is taken from the row above the prompt.
    for (int r = 1; r < 25; ++r) {
      if (screen.row_text(r).find("Press any key ...") == std::string::npos) continue;
      std::string line = screen.row_text(r - 1);
      // The outermost two border bytes count: with borders at columns 20 and 45, the 24 characters
      // from 21 to 44 are kept. A row with fewer than two is returned whole, so that a failed
      // comparison prints it.
      const std::size_t first = line.find('\xdb'), last = line.rfind('\xdb');
      if (first == std::string::npos || last == first) return line;
      line = line.substr(first + 1, last - first - 1);
      // On a row of blanks alone this erase takes everything; below, npos + 1 then wraps to 0 and
      // nothing is left to erase.
      line.erase(0, line.find_first_not_of(' '));
      line.erase(line.find_last_not_of(' ') + 1);
      return line;
    }
    // No prompt means no box, which matches the empty message of an accepted text.
    return {};
  }
};

// accepted is compared as a number, so a validator has to return exactly 1 or 0. A refusal with an
// empty message is one made without a box.
struct text_case {
  const char* validator;
  kit::kit_function fn;
  const char* text;
  int accepted;
  const char* message;  // shown when refused
};

// Rows pair values on both sides of a limit, such as 23:59 and 24:00. 40000 has to draw the "over
// 32767" message: cut to 16 bits it would be -25536 and be called negative.
const text_case text_cases[] = {
    {"baud", val_baud_rate, "300", 1, ""},
    {"baud", val_baud_rate, "38400", 1, ""},
    {"baud", val_baud_rate, "57600", 1, ""},
    {"baud", val_baud_rate, "115200", 1, ""},
    {"baud", val_baud_rate, "14400", 0, "Invalid baud rate"},
    {"baud", val_baud_rate, "0", 0, "Invalid baud rate"},
    {"baud", val_baud_rate, "", 0, "Invalid baud rate"},
    {"data bits", val_data_bits, "7", 1, ""},
    {"data bits", val_data_bits, "8", 1, ""},
    {"data bits", val_data_bits, "6", 0, "Data bits must be either 7 or 8"},
    {"stop bits", val_stop_bits, "2", 1, ""},
    {"stop bits", val_stop_bits, "3", 0, "Stop bits must be:  1  or  2"},
    {"parity", val_parity, "E", 1, ""},
    {"parity", val_parity, "n", 0, "Parity must be:  N)one O)dd or E)ven"},
    {"yes/no", val_yes_no, " ", 1, ""},
    {"yes/no", val_yes_no, "N", 1, ""},
    {"yes/no", val_yes_no, "X", 0, ""},
    {"device", val_device_id, "COM1", 1, ""},
    {"device", val_device_id, "COM1   ", 1, ""},
    {"device", val_device_id, " COM1", 0, "Invalid device ID"},
    {"device", val_device_id, "COM 1", 0, "Invalid device ID"},
    {"device", val_device_id, "", 0, "Invalid device ID"},
    {"path", val_pathname, "", 1, ""},
    {"path", val_pathname, "C:\\POS\\PRICES.DAT", 1, ""},
    {"path", val_pathname, "SALES.*", 0, "Invalid filename"},
    {"path", val_pathname, "A>B", 0, "Invalid filename"},
    {"path", val_pathname, "MY FILE", 0, "Invalid filename"},
    {"store name", val_store_fname, "<same>", 1, ""},
    {"store name", val_store_fname, "<same>x", 0, "Invalid filename"},
    {"store name", val_store_fname, "PRICES.DAT", 1, ""},
    {"store name", val_store_fname, "PRI?ES", 0, "Invalid filename"},
    {"time", val_time_str, "", 1, ""},
    {"time", val_time_str, "ASAP", 1, ""},
    {"time", val_time_str, "00:00", 1, ""},
    {"time", val_time_str, "23:59", 1, ""},
    {"time", val_time_str, "24:00", 0, "Time must be either ASAP or of the form HH:MM"},
    {"time", val_time_str, "12:60", 0, "Time must be either ASAP or of the form HH:MM"},
    {"time", val_time_str, "ab:cd", 0, "Time must be either ASAP or of the form HH:MM"},
    {"time", val_time_str, "asap", 0, "Time must be either ASAP or of the form HH:MM"},
    {"time", val_time_str, "1200", 0, "Time value missing :"},
    {"timeout", val_timeout, "30", 1, ""},
    {"timeout", val_timeout, "32767", 1, ""},
    {"timeout", val_timeout, "0", 0, "Timeout value cannot be zero"},
    {"timeout", val_timeout, "-5", 0, "Timeout value cannot be negative"},
    // Read whole: cut to 16 bits it would be 4464 and pass.
    {"timeout", val_timeout, "70000", 0, "Timeout value cannot be over 32767"},
    {"timeout", val_timeout, "40000", 0, "Timeout value cannot be over 32767"},
    {"retries", val_retries, "0", 1, ""},
    {"retries", val_retries, "-1", 0, "Retries cannot be negative"},
};

TEST_F(Validators, TextsFromTheEdgeCases) {
  for (const text_case& t : text_cases) {
    const outcome o = check(t.fn, t.text);
    EXPECT_EQ(o.result, t.accepted) << t.validator << " \"" << t.text << "\"";
    EXPECT_EQ(o.message, t.message) << t.validator << " \"" << t.text << "\"";
  }
}

// "12" is accepted because a store id is filled to three digits and finds 012; "5" is reported as
// 005 for the same reason. A file list id is not filled, so its "5" stays as typed, and the blanks
// after "DAY" are gone from the message.
TEST_F(Validators, IdsMustBeOnFileAndAreReportedAsLookedUp) {
  store("012", "Mill Lane");
  file_list("SEND1");
  activity("NIGHT");
  const struct {
    kit::kit_function fn;
    const char* text;
    int accepted;
    const char* message;
  } cases[] = {
      {val_store_id, "", 1, ""},
      {val_store_id, "12", 1, ""},
      {val_store_id, "5", 0, "Store 005 is not on file"},
      {val_file_list, "SEND1", 1, ""},
      {val_file_list, "5", 0, "Filelist 5 is not on file"},
      {val_act_id, "NIGHT", 1, ""},
      {val_act_id, "DAY  ", 0, "Activity DAY is not on file"},
  };
  for (const auto& t : cases) {
    const outcome o = check(t.fn, t.text);
    EXPECT_EQ(o.result, t.accepted) << t.text;
    EXPECT_EQ(o.message, t.message) << t.text;
  }
}

// Blanks and an empty text are both tried, and a call without a form must be accepted too.
TEST_F(Validators, ABlankNameIsAcceptedOnFormsOtherThanTheEditors) {
  // (On the editors showing their record it is refused: editors_test.cpp.)
  EXPECT_EQ(check(val_name_field, "  ", a().set_up_form).result, 1);
  EXPECT_EQ(check(val_name_field, "", a().run_activity_form).result, 1);
  EXPECT_EQ(check(val_name_field, "", nullptr).result, 1);
}

}  // namespace
}  // namespace qv::ui::testing
