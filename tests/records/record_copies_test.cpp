// The copies between a table's record and its form buffer, one table of cases per editor.
#include "records/record_copies.h"

#include <gtest/gtest.h>

#include "records/settings_file.h"
#include "tests/records/records_fixture.h"

namespace qv::records::testing {
namespace {

class Copies : public RecordsFixture<::testing::Test> {
 protected:
  // Editors are numbered like the tables: 0 for stores, 1 for file lists and 2 for activities.
  std::span<std::uint8_t> form(int editor) { return editor_buffer(editor); }
  std::string form_text(int editor, std::size_t at, std::size_t width) { return get_text(form(editor), at, width); }
};

// Three steps on the same buffers: record to form, form back to record, then a cleared form. Each
// builds on what the one before left, so their order matters.
TEST_F(Copies, Stores) {
  store_record r;
  set_text(r.id, "007");
  set_text(r.name, "Harbour Street");
  set_text(r.mod_phone, "555-1234");
  set_text(r.port, "COM2");
  r.connect = 'N';
  r.baud_rate = 19200;
  // The store record keeps data and stop bits as numbers, while the form holds them as digit
  // characters. The 7 here must appear as the character '7' in "7E2" below.
  r.data_bits = 7;
  r.parity = 'E';
  r.stop_bits = 2;
  set_text(r.serial, "SN-7");
  r.encode(table_record(QVSTORES));

  record_to_screen(QVSTORES);
  namespace F = stores_form_at;
  EXPECT_EQ(form_text(0, F::id, 6), "007");
  EXPECT_EQ(form_text(0, F::name, 31), "Harbour Street");
  EXPECT_EQ(form_text(0, F::mod_phone, 16), "555-1234");
  EXPECT_EQ(form_text(0, F::port, 16), "COM2");
  EXPECT_EQ(form(0)[F::connect], 'N');
  EXPECT_EQ(get_i32(form(0), F::baud_rate), 19200);
  EXPECT_EQ(std::string({char(form(0)[F::data_bits]), char(form(0)[F::parity]), char(form(0)[F::stop_bits])}), "7E2");

  // Back: digits become numbers; the fields without a place on the form are left alone.
  put_text(form(0), F::id, 6, "012");
  // Characters are set on the form, and the checks below expect the numbers 8 and 1 in the record.
  form(0)[F::data_bits] = '8';
  form(0)[F::stop_bits] = '1';
  screen_to_record(QVSTORES);
  const store_record back = store_record::decode(table_record(QVSTORES));
  EXPECT_EQ(text_of(back.id), "012");
  EXPECT_EQ(back.data_bits, 8);
  EXPECT_EQ(back.stop_bits, 1);
  EXPECT_EQ(back.baud_rate, 19200);
  // The serial number has no place on the form. It survives because the copy back changes the
  // existing record and does not build a new one.
  EXPECT_EQ(text_of(back.serial), "SN-7");

  // Clear: a new store gets this PC's line settings.
  setup_record s = setup_record::defaults();
  set_text(s.port, "COM3");
  s.connect = 'N';
  s.baud_rate = 4800;
  // Settings keep this as a character, unlike the store record. Parity and stop bits are left at
  // their defaults, which supply the N and 1 of the expected "7N1".
  s.data_bits = '7';
  s.encode(app().settings);
  clear_screen_copy(QVSTORES);
  EXPECT_EQ(form_text(0, F::id, 6), "");
  EXPECT_EQ(form_text(0, F::name, 31), "");
  EXPECT_EQ(form_text(0, F::port, 16), "COM3");
  EXPECT_EQ(form(0)[F::connect], 'N');
  EXPECT_EQ(get_i32(form(0), F::baud_rate), 4800);
  EXPECT_EQ(std::string({char(form(0)[F::data_bits]), char(form(0)[F::parity]), char(form(0)[F::stop_bits])}), "7N1");
}

TEST_F(Copies, FileLists) {
  namespace F = file_list_form_at;
  // Each row follows one file entry from the record to the form, through what is typed, and back.
  // Equal names show as <same>, and both <same> and an empty second name are saved as the first
  // name. A flag left blank or zero is saved as N. Without a first name the second is neither
  // shown nor saved, even when one is typed.
  struct Row {
    const char *first, *second, *flag;                    // in the record
    const char *shown_second;                             // on the form
    const char *typed_second, *typed_flag;                // typed on the form
    const char *stored_second, *stored_flag;              // saved back
  } rows[] = {
      {"PRICES.DAT", "PRICES.DAT", "Y", "<same>", "<same>", "Y", "PRICES.DAT", "Y"},
      {"MSG.#", "MSG.TXT", "N", "MSG.TXT", "", " ", "MSG.#", "N"},
      {"SALES.DAT", "SALES.#", "Y", "SALES.#", "OTHER.DAT", "", "OTHER.DAT", "N"},
      {"", "LEFT.DAT", "", "", "LEFT.DAT", "Y", "", "Y"},
  };
  file_list_record r;
  set_text(r.id, "SEND1");
  set_text(r.name, "Prices out");
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    set_text(r.sr[i].first_name, rows[i].first);
    set_text(r.sr[i].second_name, rows[i].second);
    // For an empty string this is the closing zero, so the row starts with no flag at all.
    r.sr[i].required = rows[i].flag[0];
  }
  r.encode(table_record(QVFLISTS));
  record_to_screen(QVFLISTS);
  EXPECT_EQ(form_text(1, F::id, 6), "SEND1");
  EXPECT_EQ(form_text(1, F::name, 26), "Prices out");
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Rows lie one after another on the form, so a field is found at the start of the rows, plus i
    // row sizes, plus its offset within the row.
    const std::size_t at = F::rows + i * F::row_size;
    EXPECT_EQ(form_text(1, at + F::first_name, 26), rows[i].first) << i;
    EXPECT_EQ(form_text(1, at + F::second_name, 26), rows[i].shown_second) << i;
    // Only the second name and the flag are typed over. The first name stays as it was copied,
    // since the meaning of <same> depends on it.
    put_text(form(1), at + F::second_name, 26, rows[i].typed_second);
    form(1)[at + F::required] = static_cast<std::uint8_t>(rows[i].typed_flag[0]);
  }
  screen_to_record(QVFLISTS);
  const file_list_record back = file_list_record::decode(table_record(QVFLISTS));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(text_of(back.sr[i].second_name), rows[i].stored_second) << i;
    EXPECT_EQ(std::string(1, back.sr[i].required), std::string(1, rows[i].stored_flag[0])) << i;
  }
  clear_screen_copy(QVFLISTS);
  // A new file list takes nothing from the settings, so the whole buffer must be zero, unlike for
  // stores and activities.
  EXPECT_TRUE(std::all_of(form(1).begin(), form(1).end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(Copies, Activities) {
  namespace F = act_list_form_at;
  activity_record r;
  set_text(r.id, "NIGHT");
  set_text(r.name, "A name longer than twenty characters");
  set_text(r.beg_time, "22:30");
  set_text(r.log_name, "NIGHT.LOG");
  r.timeout = 5;
  r.retries = 1;
  set_text(r.sr[0].store_id, "007");
  set_text(r.sr[0].send_id, "SEND1");
  // Filling row 149 as well as row 0 shows that the copy reaches far down the table and steps by
  // the right row size.
  set_text(r.sr[149].recv_id, "RECV1");
  r.encode(table_record(QVACTIVS));
  record_to_screen(QVACTIVS);
  // The form gives the name 21 bytes, which is 20 characters and a closing zero, so the text is
  // cut after the t of "twenty".
  EXPECT_EQ(form_text(2, F::name, 21), "A name longer than t");
  EXPECT_EQ(form_text(2, F::beg_time, 6), "22:30");
  EXPECT_EQ(get_i16(form(2), F::timeout), 5);
  EXPECT_EQ(form_text(2, F::rows + F::send_id, 6), "SEND1");
  EXPECT_EQ(form_text(2, F::rows + 149 * F::row_size + F::recv_id, 6), "RECV1");
  // Time-out and retries are 16-bit numbers on the form too, so they need no change to digits as
  // the store's data bits do.
  put_i16(form(2), F::retries, 4);
  screen_to_record(QVACTIVS);
  const activity_record back = activity_record::decode(table_record(QVACTIVS));
  EXPECT_EQ(back.retries, 4);
  EXPECT_EQ(text_of(back.sr[0].store_id), "007");
  EXPECT_EQ(text_of(back.sr[149].recv_id), "RECV1");

  // A new activity takes the settings' log name, time-out and retries.
  setup_record s = setup_record::defaults();
  // These values differ from those of the activity still on the form, so finding them after the
  // clear shows that they came from the settings.
  set_text(s.log_name, "SITE.LOG");
  s.timeout = 90;
  s.retries = 2;
  s.encode(app().settings);
  clear_screen_copy(QVACTIVS);
  EXPECT_EQ(form_text(2, F::id, 6), "");
  EXPECT_EQ(form_text(2, F::beg_time, 6), "");
  EXPECT_EQ(form_text(2, F::log_name, 26), "SITE.LOG");
  EXPECT_EQ(get_i16(form(2), F::timeout), 90);
  EXPECT_EQ(get_i16(form(2), F::retries), 2);
  EXPECT_EQ(form_text(2, F::rows + F::store_id, 6), "");
}

TEST_F(Copies, IdsAndTheirComparison) {
  // Only ids made up of digits are padded, and only up to three places: 7 becomes 007, while 1A
  // and the empty id stay as they are.
  const std::pair<const char*, const char*> ids[] = {{"7", "007"}, {"12", "012"}, {"123", "123"},
                                                     {"A", "A"},   {"1A", "1A"},  {"", ""}};
  for (auto [in, out] : ids) EXPECT_EQ(normalize_id(in), out) << in;
  EXPECT_EQ(normalize_id("7", 1), "7");
  put_text(editor_buffer(0), 0, 6, "007");
  // The form's id is 007. An equal id gives 0, a lower one -1 and a higher one 1. An empty id also
  // gives 1, and so does the equal id when the second argument is 3.
  EXPECT_EQ(cmp_current_id("007", 0), 0);
  EXPECT_EQ(cmp_current_id("", 0), 1);
  EXPECT_EQ(cmp_current_id("007", 3), 1);
  EXPECT_EQ(cmp_current_id("006", 0), -1);
  EXPECT_EQ(cmp_current_id("008", 0), 1);
}

}  // namespace
}  // namespace qv::records::testing
