// The record forms' actions on the real forms of the screen library: a memory screen, scripted
// keys, and key handlers bound as the editors bind them.
#include "records/record_forms.h"

#include <gtest/gtest.h>

#include <fstream>

#include "records/last_poll.h"
#include "records/record_copies.h"
#include "records/settings_file.h"
#include "screenkit/kit_calls.h"
#include "tests/kit/kit_fixture.h"
#include "tests/records/records_fixture.h"

namespace qv::records::testing {
namespace {

namespace fs = std::filesystem;

// What the bound keys did last.
int f6_result = 0;
// The id that key_dup hands to duplicate_record. SetUp does not clear it, so a test that presses
// F4 sets its own first.
std::string dup_id;
// Result of the last delete, page or duplicate key. The four handlers share it, so it has to be
// read before another of them runs.
int handler_result = 0;

// Gets the editor number back from the form, so one handler serves the three editors: 0 stores, 1
// file lists, 2 activities.
int editor_of(kit::kit_call& c) { return screen_of_field(c.frm); }
// The comma keeps the action's result for the test and gives the kit 1 whatever that result was; a
// failed action is seen only in handler_result.
int key_delete(kit::kit_call& c) { return handler_result = delete_current(c.frm, editor_of(c)), 1; }
int key_next(kit::kit_call& c) { return handler_result = page_records(c.frm, editor_of(c), 1), 1; }
int key_prev(kit::kit_call& c) { return handler_result = page_records(c.frm, editor_of(c), -1), 1; }
int key_dup(kit::kit_call& c) { return handler_result = duplicate_record(c.frm, dup_id, editor_of(c)), 1; }
// F6 has three meanings, chosen by where the cursor is. The test for a null field comes first, so
// a form with no current field counts as not being in the rows.
int key_last_poll(kit::kit_call& c) {
  const int editor = editor_of(c);
  const bool in_rows = kit::form_current_field(c.frm) && kit::item_kind_of(kit::form_current_field(c.frm)) == kit::item_kind::region;
  // The store editor is decided before the rows are looked at. For the others, a region as current
  // field means the event row, and a plain field the activity itself.
  f6_result = show_last_poll(c.frm, editor == 0 ? lp_of_store : in_rows ? lp_of_event_row : lp_of_activity);
  return 1;
}
// The end functions of the id fields name their editor by a fixed number, unlike the key handlers,
// because each is meant for one form only.
int end_store_id(kit::kit_call& c) { return load_by_id(c.frm, 0); }
int end_fl_id(kit::kit_call& c) { return load_by_id(c.frm, 1); }
int end_al_id(kit::kit_call& c) { return load_by_id(c.frm, 2); }
int end_act_row(kit::kit_call& c) { return check_event_row(c.rgn, c.event); }

// must_read_form gets this table to turn function names into code. The same table serves all three
// forms, and the null pair marks its end.
const screenkit::function_entry functions[] = {{"end_act_row", end_act_row},
                                               {"end_al_id", end_al_id},
                                               {"end_fl_id", end_fl_id},
                                               {"end_store_id", end_store_id},
                                               {nullptr, nullptr}};

// Puts the three editors on a memory screen over scratch tables. A test queues keys first, then
// runs a form, and afterwards looks at the form buffers, the tables and the two result variables.
class Forms : public RecordsFixture<kit::testing::KitTest> {
 protected:
  // The order matters: the base makes the tables and the app state, the library is copied before
  // it is opened, and the forms are read before keys are bound.
  void SetUp() override {
    RecordsFixture::SetUp();
    // A private copy of the library: parallel test processes would meet each other's locks.
    fs::copy_file(QV_TEST_BINARY_DIR "/data/qvscreen.vvd", tmp_ / "qvscreen.vvd");
    // Kept before the change of folder, as TearDown needs it to go back. The current folder
    // belongs to the whole process, not to one test.
    was_ = fs::current_path();
    // The library is opened below by its bare name, so the folder with the private copy has to be
    // the current one.
    fs::current_path(tmp_.path());
    ASSERT_EQ(db_open_all(), 0);
    auto lib = screenkit::must_open_library("qvscreen.vvd", __LINE__, "test");
    app_state& a = app();
    // Each form is tied to its buffer in the app state, which is why tests can read what was typed
    // at fixed offsets there.
    a.stores_form = screenkit::must_read_form("stores", a.stores_buffer, functions, nullptr, *lib, __LINE__, "test");
    a.file_list_form =
        screenkit::must_read_form("file_list", a.file_list_buffer, functions, nullptr, *lib, __LINE__, "test");
    a.act_list_form = screenkit::must_read_form("act_list", a.act_list_buffer, functions, nullptr, *lib, __LINE__, "test");
    // The forms have been read by now and are run long after this, so the library need not stay
    // open for them.
    screenkit::dl_close(std::move(lib));
    // The bindings go into the kit's table for forms, not into one form, so the same five keys
    // work in each editor.
    kit::event_table* t = kit::evt_kit_table(kit::kit_table::form);
    kit::evt_key_bind(t, kit::kc_f7, key_delete);
    kit::evt_key_bind(t, kit::kc_pgdn, key_next);
    kit::evt_key_bind(t, kit::kc_pgup, key_prev);
    kit::evt_key_bind(t, kit::kc_f4, key_dup);
    kit::evt_key_bind(t, kit::kc_f6, key_last_poll);
    f6_result = handler_result = 0;
  }
  // The process leaves the scratch folder before the base class takes the tables and the app state
  // down.
  void TearDown() override {
    fs::current_path(was_);
    RecordsFixture::TearDown();
  }

  // Runs an editor's form on the keys queued so far, from its id field, until it ends.
  kit::event_code run(int editor) { return kit::form_run(0, editor_form(editor)); }
  // Only queues the text; nothing is typed until a form runs. A \r in it acts as Enter and a \t as
  // Tab.
  void type(const std::string& text) { keys.push_text(text); }
  // Empties the field the cursor is in, then types.
  void retype(const std::string& text) {
    // Five is enough for the longest ids used here, such as NIGHT. Delete removes what is at the
    // cursor, so the cursor has to be at the start of the field.
    for (int i = 0; i < 5; ++i) keys.push(kit::kc_del);
    type(text);
  }
  // Whether a text is on the screen.
  bool on_screen(const std::string& text) const {
    // Each of the 25 rows is searched by itself, so a text broken over two rows is not found.
    for (int r = 0; r < 25; ++r)
      if (screen.row_text(r).find(text) != std::string::npos) return true;
    return false;
  }
  // Queues a check that `text` is on the screen at this point, then `answer`.
  void expect_box(const std::string& text, int answer) {
    // The probe runs when the keys before it have been used up, while the box waits for its
    // answer. It holds a copy of the text because expect_box has returned by then.
    keys.push_probe([this, text] { EXPECT_TRUE(on_screen(text)) << text; });
    keys.push(answer);
  }
  // The id as the form's buffer has it. record_id of the base reads the table's record instead,
  // and the two can differ.
  std::string form_id(int editor) { return buffer_id(editor); }
  std::string store_name() { return get_text(app().stores_buffer, stores_form_at::name, 31); }

  fs::path was_;
};

TEST_F(Forms, AStoreIdOfOneDigitIsAStoreOfThreeWithTheLineDefaults) {
  setup_record s = setup_record::defaults();
  set_text(s.port, "COM2");
  s.baud_rate = 9600;
  // The settings must be in place before the id is entered, since that is when a new store takes
  // its line defaults from them.
  s.encode(app().settings);
  type("7\r");
  keys.push(kit::kc_esc);
  run(0);
  EXPECT_EQ(form_id(0), "007");
  // 2 is also what save_new sets before it saves a record that is not yet on file.
  EXPECT_EQ(db_files[QVSTORES].new_record, 2);
  EXPECT_EQ(get_text(app().stores_buffer, stores_form_at::port, 16), "COM2");
  EXPECT_EQ(get_i32(app().stores_buffer, stores_form_at::baud_rate), 9600);

  // Saved with a name, then the form is empty for the next one.
  type("Harbour Street");
  keys.push(kit::kc_f10);
  kit::form* f = editor_form(0);
  // Starts at item 1, behind the id, so the queued text goes into the name and the id is not
  // entered again.
  EXPECT_EQ(kit::form_run(1, f), kit::ev_accept);
  EXPECT_EQ(save_screen(f, 0), 1);
  EXPECT_EQ(form_id(0), "");
  // The form is empty after the save, so the record is fetched again from the table. Without a hit
  // the decode below would read some other content.
  ASSERT_EQ(db_find("007", QVSTORES), 0);
  const store_record r = store_record::decode(table_record(QVSTORES));
  EXPECT_EQ(text_of(r.name), "Harbour Street");
  EXPECT_EQ(text_of(r.port), "COM2");
  // The settings and the form hold the character '8', the store record the number 8, so this also
  // shows that the save converts it.
  EXPECT_EQ(r.data_bits, 8);
}

// The counterpart of the store id: "7" stays "7" and is not filled up to "007". new_record is 0
// because the list was found on file.
TEST_F(Forms, AFileListIdIsTakenAsTyped) {
  file_list("7");
  type("7\r");
  keys.push(kit::kc_esc);
  run(1);
  EXPECT_EQ(form_id(1), "7");
  EXPECT_EQ(db_files[QVFLISTS].new_record, 0);
}

TEST_F(Forms, AStoreThatIsNewKeepsNothingOfTheStoreShownBefore) {
  // The serial number is the trace looked for. Only 001 has one, so finding it in 002 would mean
  // that it was left over from the store shown before.
  save_new<store_record>(QVSTORES, "001", [](store_record& r) { set_text(r.serial, "SN-1"); });
  type("1\r");
  type("8\r");  // the next id: not on file
  keys.push(kit::kc_up);
  keys.push(kit::kc_up);
  keys.push(kit::kc_esc);
  run(0);
  ASSERT_EQ(form_id(0), "001");
  type("002\rNew store");
  keys.push(kit::kc_f10);
  kit::form* f = editor_form(0);
  EXPECT_EQ(kit::form_run(0, f), kit::ev_accept);
  ASSERT_EQ(save_screen(f, 0), 1);
  // The check is made on the saved record, not on the form, which save_screen has already dealt
  // with.
  ASSERT_EQ(db_find("002", QVSTORES), 0);
  EXPECT_EQ(text_of(store_record::decode(table_record(QVSTORES)).serial), "");
}

TEST_F(Forms, PagingStopsAtTheLastStoreAndLeavesItOnTheForm) {
  store("001", "One");
  store("002", "Two");
  type("1\r");
  // Entering 1 has loaded store 001, and the next id in key order is 002, the last one.
  keys.push(kit::kc_pgdn);
  keys.push(kit::kc_esc);
  run(0);
  EXPECT_EQ(handler_result, 1);
  EXPECT_EQ(store_name(), "Two");
  EXPECT_EQ(page_request, page_refreshed);
  keys.push(kit::kc_pgdn);
  // Nothing follows 002, so the key brings up a box. Enter closes it and the form runs on until
  // Escape.
  expect_box("No more Stores on file", kit::kc_enter);
  keys.push(kit::kc_esc);
  run(0);
  EXPECT_EQ(store_name(), "Two");
  EXPECT_EQ(page_request, page_refreshed) << "the accept that follows neither saves nor clears";
  EXPECT_EQ(form_id(0), "002");
}

// Store 003 is the last in key order. Nothing follows it once it is deleted, so the form goes to
// 001 and not to 002, its neighbour.
TEST_F(Forms, DeleteMovesOnAndTheLastOfThreeToTheFirst) {
  for (const char* id : {"001", "002", "003"}) store(id, std::string("Store ") + id);
  type("3\r");
  keys.push(kit::kc_up);
  keys.push(kit::kc_f7);
  expect_box("Delete record", 'y');
  // No Escape is queued: a delete answered with yes ends the run by itself with an accept.
  EXPECT_EQ(run(0), kit::ev_accept);
  EXPECT_EQ(store_name(), "Store 001");
  EXPECT_EQ(ids(QVSTORES), (std::vector<std::string>{"001", "002"}));
  // Answered no: nothing goes.
  keys.push(kit::kc_f7);
  expect_box("Delete record", 'n');
  // After a no the form keeps running, so here Escape has to end it.
  keys.push(kit::kc_esc);
  run(0);
  EXPECT_EQ(ids(QVSTORES).size(), 2u);
}

TEST_F(Forms, DuplicateThenDelete) {
  store("001", "Original");
  type("1\r");
  keys.push(kit::kc_up);
  dup_id = "009";
  keys.push(kit::kc_f4);
  EXPECT_EQ(run(0), kit::ev_accept);
  // The form now shows the copy, not the original. That is why the F7 below removes 009 and leaves
  // 001.
  EXPECT_EQ(form_id(0), "009");
  EXPECT_EQ(store_name(), "Original");
  EXPECT_EQ(ids(QVSTORES), (std::vector<std::string>{"001", "009"}));
  keys.push(kit::kc_f7);
  expect_box("Delete record", 'y');
  EXPECT_EQ(run(0), kit::ev_accept);
  EXPECT_EQ(ids(QVSTORES), (std::vector<std::string>{"001"}));
  // The fixture's reporter adds a line for each table failure it is told of; none may have come up
  // on the way.
  EXPECT_TRUE(reports.empty());
}

TEST_F(Forms, DuplicatingOntoARecordOnFileReplacesItOnlyWhenAnsweredYes) {
  activity("A", "First");
  activity("B", "Second");
  type("A\r");
  keys.push(kit::kc_up);
  dup_id = "B";
  keys.push(kit::kc_f4);
  expect_box("Record on file, Replace", 'n');
  keys.push(kit::kc_esc);
  run(2);
  // This has to be checked before the db_find below, which puts B into the same table record.
  EXPECT_EQ(record_id(QVACTIVS), "A") << "the record shown is read again";
  ASSERT_EQ(db_find("B", QVACTIVS), 0);
  EXPECT_EQ(text_of(activity_record::decode(table_record(QVACTIVS)).name), "Second");

  // The search for B has moved the table's record, so A is entered again to make it the current
  // one before the second try.
  type("A\r");
  keys.push(kit::kc_up);
  keys.push(kit::kc_f4);
  expect_box("Record on file, Replace", 'y');
  EXPECT_EQ(run(2), kit::ev_accept);
  ASSERT_EQ(db_find("B", QVACTIVS), 0);
  EXPECT_EQ(text_of(activity_record::decode(table_record(QVACTIVS)).name), "First");
  // Still two records: B was replaced, and no third one was added.
  EXPECT_EQ(ids(QVACTIVS).size(), 2u);
}

TEST_F(Forms, LastPollOfAStore) {
  store("007", "Harbour");
  activity("NIGHT", "Nightly");
  last_poll_result r;
  r.files_sent = 3;
  r.bytes_sent = 4096;
  r.start_date = 10592;
  set_text(r.start_time, "235950");
  // From 23:59:50 to 00:00:10 is 10 seconds before midnight and 10 after it, so the elapsed time
  // expected below is 000020 and not a negative one.
  set_text(r.end_time, "000010");
  set_text(r.activity_id, "NIGHT");
  r.result = -42;
  std::vector<std::uint8_t> bytes(last_poll_result::size);
  r.encode(bytes);
  ASSERT_EQ(write_last_poll("", "007", bytes), 0);

  // A typed id that was not entered shows nothing.
  type("7\r");
  keys.push(kit::kc_up);
  // The 8 changes the id on the form without Enter, so it no longer belongs to the store that was
  // loaded, and F6 answers -1.
  type("8");
  keys.push(kit::kc_f6);
  keys.push(kit::kc_esc);
  run(0);
  EXPECT_EQ(f6_result, -1);

  retype("7\r");
  keys.push(kit::kc_f6);
  keys.push(kit::kc_esc);
  run(0);
  EXPECT_EQ(f6_result, 0);
  namespace L = lp_store_form_at;
  namespace S = last_poll_form_at;
  // A reference, so the checks after the later F6 see the new content of the same buffer.
  const auto& b = app().lp_store_buffer;
  EXPECT_EQ(get_text(b, L::act_id, 6), "NIGHT");
  EXPECT_EQ(get_text(b, L::act_name, 21), "Nightly");
  // The status block lies inside the store's form from L::stat on, so its own offsets are added to
  // that. The number 10592 is shown with a leading zero.
  EXPECT_EQ(get_text(b, L::stat + S::start_date, 7), "010592");
  EXPECT_EQ(get_text(b, L::stat + S::end_date, 7), "      ");
  EXPECT_EQ(get_text(b, L::stat + S::elapsed, 7), "000020");
  EXPECT_EQ(get_i16(b, L::stat + S::files_sent), 3);
  EXPECT_EQ(get_i32(b, L::stat + S::bytes_sent), 4096);
  // The form keeps the status in one unsigned byte. Without the cast, -42 would be read as 214.
  EXPECT_EQ(static_cast<std::int8_t>(b[L::stat + S::status]), -42);
  EXPECT_EQ(get_text(b, L::stat + S::status_text, 26), "Transfer aborted from rem") << "cut to 25";

  // A new id that was entered was never polled.
  retype("8\r");
  keys.push(kit::kc_f6);
  keys.push(kit::kc_esc);
  run(0);
  EXPECT_EQ(f6_result, 2);
  EXPECT_EQ(get_text(b, L::stat + S::status_text, 26), "Never polled");
  // The activity shown for store 007 has to go, or NIGHT would seem to belong to a store that was
  // never polled.
  EXPECT_EQ(get_text(b, L::act_id, 6), "");
}

TEST_F(Forms, LastPollOfAStoreWhoseActivityIsGone) {
  store("007");
  activity("OTHER", "Another one");
  last_poll_result r;
  set_text(r.activity_id, "GONE");
  std::vector<std::uint8_t> bytes(last_poll_result::size);
  r.encode(bytes);
  ASSERT_EQ(write_last_poll("", "007", bytes), 0);
  // Leaves OTHER in the activity table's record. If the failed search for GONE were overlooked,
  // its name, "Another one", would turn up on the form.
  ASSERT_EQ(db_find("OTHER", QVACTIVS), 0);
  type("7\r");
  keys.push(kit::kc_f6);
  keys.push(kit::kc_esc);
  run(0);
  // The poll itself is on file, so F6 succeeds; the missing activity only leaves the name empty.
  EXPECT_EQ(f6_result, 0);
  EXPECT_EQ(get_text(app().lp_store_buffer, lp_store_form_at::act_id, 6), "GONE");
  EXPECT_EQ(get_text(app().lp_store_buffer, lp_store_form_at::act_name, 21), "");
}

TEST_F(Forms, LastPollOfAnActivityAndOfItsEventRow) {
  store("005");
  file_list("SEND1");
  save_new<activity_record>(QVACTIVS, "NIGHT", [](activity_record& a) {
    set_text(a.sr[0].store_id, "005");
    set_text(a.sr[0].send_id, "SEND1");
  });
  last_poll_result r;
  r.files_received = 2;
  std::vector<std::uint8_t> bytes(last_poll_result::size);
  r.encode(bytes);
  // Filed under the activity together with the store, not under the activity alone. The first F6
  // therefore finds nothing and the one in the rows does.
  ASSERT_EQ(write_last_poll("NIGHT", "005", bytes), 0);
  type("NIGHT\r");
  keys.push(kit::kc_f6);
  keys.push(kit::kc_esc);
  run(2);
  EXPECT_EQ(f6_result, 2) << "the activity's own run is not on file";
  EXPECT_EQ(get_text(app().last_poll_stat_buffer, last_poll_form_at::status_text, 26), "Never polled");

  // In the event rows: the activity's call of that row's store.
  keys.push(kit::kc_f6);
  keys.push(kit::kc_esc);
  kit::form* f = editor_form(2);
  // Starting at the region makes it the current item, which is what key_last_poll looks at to
  // choose the event row.
  kit::form_run(kit::form_item_index(f, kit::form_item_by_name(f, "act_list_sr")), f);
  EXPECT_EQ(f6_result, 0);
  EXPECT_EQ(get_i16(app().last_poll_stat_buffer, last_poll_form_at::files_received), 2);
  EXPECT_EQ(get_text(app().last_poll_stat_buffer, last_poll_form_at::status_text, 26), "Successful");
}

// Starts with activity NIGHT entered and with store 005 and list SEND1 on file, so a row made of
// these is good and other ids are faults.
class EventRows : public Forms {
 protected:
  void SetUp() override {
    Forms::SetUp();
    store("005");
    file_list("SEND1");
    type("NIGHT\r");
    keys.push(kit::kc_esc);
    run(2);
    f_ = editor_form(2);
    region_ = kit::form_item_by_name(f_, "act_list_sr");
  }
  // Types the cells of row 0 (Tab between them), then leaves the row downwards.
  void row(const std::string& store, const std::string& send, const std::string& recv) {
    // Down, queued after the cells, is what leaves the row and so sets off its check through
    // end_act_row.
    type(store + "\t" + send + "\t" + recv);
    keys.push(kit::kc_down);
  }
  kit::event_code run_rows() { return kit::form_run(kit::form_item_index(f_, region_), f_); }
  kit::form* f_ = nullptr;
  kit::item* region_ = nullptr;
};

// Three of the faults hold the cursor in row 0 at the cell to blame. A row with a store but no
// list is only reported, and the cursor moves on to row 1.
TEST_F(EventRows, EachFaultOfARowIsShown) {
  struct Case {
    const char *store, *send, *recv, *message;
    int col;  // where the cursor is put, -1: it moves on
  } cases[] = {{"5", "", "", "Event must have a send or receive filelist", -1},
               {"6", "SEND1", "", "Store # 006 not on file", 0},
               {"5", "SEND1", "NOPE", "Receive list # NOPE not on file", 2},
               {"", "SEND1", "", "Event must have a store ID", 0}};
  for (const Case& c : cases) {
    // Takes away the row of the case before. This empties the id too, so it is put back, and the
    // cursor is sent to the first cell again.
    clear_screen_copy(QVACTIVS);
    put_text(app().act_list_buffer, 0, 6, "NIGHT");
    kit::form_show_data(f_);
    kit::region_goto(region_, 0, 0);
    row(c.store, c.send, c.recv);
    expect_box(c.message, kit::kc_enter);
    // Holding c by reference is all right here, since run_rows uses up the probe in the same turn
    // of the loop.
    keys.push_probe([&] {
      int r = -1, col = -1;
      kit::region_position(region_, r, col);
      EXPECT_EQ(r, c.col < 0 ? 1 : 0) << c.message;
      if (c.col >= 0) {
        EXPECT_EQ(col, c.col) << c.message;
      }
    });
    if (c.col >= 0) {
      // The cursor is kept in the row, also against Escape, until the row is put right or
      // deleted.
      keys.push(kit::kc_f7);
      // The same F7 handler asks about the line here and not about the record, because the cursor
      // is in the rows.
      expect_box("Delete current line", 'y');
    }
    keys.push(kit::kc_esc);
    EXPECT_EQ(run_rows(), kit::ev_escape) << c.message;
  }
}

TEST_F(EventRows, AGoodRowPassesAndAnEmptyOneIsDeleted) {
  row("5", "SEND1", "");
  keys.push_probe([this] { EXPECT_FALSE(on_screen("not on file")); });
  keys.push(kit::kc_esc);
  run_rows();
  // The cell keeps what was typed. Filling 5 up to 005 is done for the search, not in the row.
  EXPECT_EQ(kit::region_get_text(region_, 0, 0), "5");
  // Row 1 left empty is deleted on the way down; row 0 stays.
  keys.push(kit::kc_down);
  keys.push(kit::kc_down);
  keys.push(kit::kc_esc);
  run_rows();
  // Had row 0 been deleted in place of the empty one, this cell would not hold SEND1 any more.
  EXPECT_EQ(kit::region_get_text(region_, 0, 1), "SEND1");
}

TEST_F(EventRows, PageDownGoesToTheBottomRowShownButNotPastTheLastUsedRow) {
  // Fills rows 0 to 19, so 19 is the last used row and the place where paging has to stop.
  for (int r = 0; r < 20; ++r) {
    kit::region_put_text(region_, r, 0, "005");
    kit::region_put_text(region_, r, 1, "SEND1");
  }
  keys.push(kit::kc_pgdn);
  // Queued between the two Page Downs, so it sees the cursor after the first and before the
  // second. Rows count from 0, hence the minus 1.
  keys.push_probe([this] {
    int row = -1, col = -1;
    kit::region_position(region_, row, col);
    EXPECT_EQ(row, kit::region_rows_shown(region_) - 1) << "the bottom row shown";
  });
  keys.push(kit::kc_pgdn);
  keys.push_probe([this] {
    int row = -1, col = -1;
    kit::region_position(region_, row, col);
    EXPECT_EQ(row, 19) << "the last used row";
  });
  keys.push(kit::kc_esc);
  run_rows();
}

}  // namespace
}  // namespace qv::records::testing
