// The settings file: read whole or not at all, written whole or not at all, and its line
// settings as a new store's defaults.
#include "records/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "records/app_state.h"
#include "tests/database/db_test_util.h"
#include "tests/kit/kit_fixture.h"
#include "tests/records/records_fixture.h"

namespace qv::records::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> file_bytes(const fs::path& p) { return db::testing::slurp(p); }

// Records are compared in their encoded form, which covers all the stored fields at once.
std::vector<std::uint8_t> record_bytes(const setup_record& r) {
  std::vector<std::uint8_t> b(setup_record::size);
  r.encode(b);
  return b;
}

// Each field set here differs from its default, so a test can tell which of the two it got. The
// line settings are characters, '7' and not 7.
setup_record sample() {
  setup_record r = setup_record::defaults();
  set_text(r.port, "COM2");
  r.connect = 'N';
  r.baud_rate = 9600;
  r.data_bits = '7';
  r.parity = 'E';
  r.stop_bits = '2';
  set_text(r.log_name, "STORE.LOG");
  r.timeout = 45;
  r.retries = 0;
  return r;
}

class Settings : public RecordsFixture<kit::testing::KitTest> {
 protected:
  fs::path file() { return tmp_ / "qvsetup.cfg"; }
  // The settings the program works with, held in the app state, as opposed to the file and to the
  // setup form's buffer.
  setup_record copy() { return setup_record::decode(app().settings); }
};

// A record is 54 bytes. At 53 the file counts as missing altogether, and at 55 the extra byte is
// ignored.
TEST_F(Settings, DefaultsWhenTheFileIsMissingOrShortAndTheFirst54BytesOtherwise) {
  const std::vector<std::uint8_t> whole = record_bytes(sample());
  struct Case {
    int size;  // -1: no file
    bool defaults;
  } cases[] = {{-1, true}, {0, true}, {53, true}, {54, false}, {55, false}};
  for (const Case& c : cases) {
    fs::remove(file());
    std::vector<std::uint8_t> bytes = whole;
    bytes.resize(c.size < 0 ? 0 : static_cast<std::size_t>(c.size), 0xEE);
    if (c.size >= 0) db::testing::spit(file(), bytes);
    // A pattern that is neither the defaults nor the sample, so a read_setup that did nothing
    // would be noticed.
    app().settings.fill(0x55);
    read_setup();
    EXPECT_EQ(record_bytes(copy()), record_bytes(c.defaults ? setup_record::defaults() : sample())) << c.size;
    if (c.size < 0) EXPECT_FALSE(fs::exists(file())) << "the defaults are not written";
    else EXPECT_EQ(file_bytes(file()), bytes) << "the file is left as it was";
  }
  const setup_record d = setup_record::defaults();
  EXPECT_EQ(text_of(d.port), "COM1");
  EXPECT_EQ(d.connect, 1);
  EXPECT_EQ(d.baud_rate, 2400);
  EXPECT_EQ(std::string({d.data_bits, d.parity, d.stop_bits}), "8N1");
  EXPECT_EQ(text_of(d.log_name), "LXSITE00.LOG");
  EXPECT_EQ(d.timeout, 30);
  EXPECT_EQ(d.retries, 3);
}

TEST_F(Settings, TheFormIsWrittenWholeAndBecomesTheCopy) {
  // Longer than a record on purpose: writing 54 bytes over the old file would leave 26 of the x
  // behind.
  db::testing::spit(file(), std::vector<std::uint8_t>(80, 'x'));
  read_setup();
  // write_setup takes its data from the form's buffer, so the sample goes there and not into the
  // settings.
  sample().encode(app().set_up_buffer);
  EXPECT_EQ(write_setup(), 0);
  EXPECT_EQ(file_bytes(file()), record_bytes(sample())) << "replaced, not overwritten in place";
  EXPECT_EQ(record_bytes(copy()), record_bytes(sample()));
  // The new content is first written under this name, which must be gone after a success as well.
  EXPECT_FALSE(fs::exists(tmp_ / "qvsetup.cfg.new"));
  // Unchanged settings are written anew all the same.
  fs::remove(file());
  EXPECT_EQ(write_setup(), 0);
  EXPECT_EQ(file_bytes(file()).size(), 54u);
}

TEST_F(Settings, AFailedWriteChangesNothingAndIsShown) {
  const std::vector<std::uint8_t> old = record_bytes(setup_record::defaults());
  db::testing::spit(file(), old);
  read_setup();
  db::testing::FaultEnv& faults = faults_;
  // Switched on after read_setup, so that the faults meet only the writing.
  db::set_env(&faults);
  struct Case {
    const char* name;
    // The write rules name the ".new" file, the one written before the old file is replaced.
    db::testing::FaultEnv::rule rule;
    bool fail_close;
  } cases[] = {{"write fails", {".new", 0, false, false}, false},
               {"short write", {".new", 0, true, false}, false},
               {"close fails", {}, true}};
  for (const Case& c : cases) {
    faults.write_rule = c.rule;
    faults.fail_close = c.fail_close;
    sample().encode(app().set_up_buffer);
    bool shown = false;
    keys.push_probe([&] {
      for (int r = 0; r < 25; ++r) shown |= screen.row_text(r).find("Settings not saved: cannot write") != std::string::npos;
    });
    EXPECT_EQ(write_setup(), -1) << c.name;
    EXPECT_TRUE(shown) << c.name;
    // Old file and old settings both have to survive, or the program would work with values that
    // are not on disk.
    EXPECT_EQ(file_bytes(file()), old) << c.name;
    EXPECT_EQ(record_bytes(copy()), old) << c.name;
    EXPECT_FALSE(fs::exists(tmp_ / "qvsetup.cfg.new")) << c.name;
  }
  // TearDown closes the tables while this file layer is still in use, so closing has to work again
  // by then.
  faults.fail_close = false;
}

TEST_F(Settings, TheLineSettingsGoToTheStoresFormByteForByte) {
  sample().encode(app().settings);
  // Zeroed first, so that the check of the id at the end shows whether anything was written there.
  app().stores_buffer.fill(0);
  setup_to_store_form();
  const auto& b = app().stores_buffer;
  EXPECT_EQ(get_text(b, stores_form_at::port, 16), "COM2");
  EXPECT_EQ(b[stores_form_at::connect], 'N');
  EXPECT_EQ(get_i32(b, stores_form_at::baud_rate), 9600);
  EXPECT_EQ(b[stores_form_at::data_bits], '7');
  EXPECT_EQ(b[stores_form_at::parity], 'E');
  EXPECT_EQ(b[stores_form_at::stop_bits], '2');
  EXPECT_EQ(b[stores_form_at::id], 0) << "nothing else";
}

}  // namespace
}  // namespace qv::records::testing

namespace qv::records::testing {
namespace {

// Built on the kit fixture alone, because RecordsFixture would already have put an app state in
// use.
class AppStateBlock : public kit::testing::KitTest {};

TEST_F(AppStateBlock, IsAllocatedInKitMemoryZeroFilledAndFreed) {
  app_state& a = allocate_app_state(__LINE__, "test");
  EXPECT_TRUE(have_app_state());
  EXPECT_EQ(&app(), &a);
  EXPECT_EQ(a.stores_form, nullptr);
  EXPECT_TRUE(std::all_of(a.act_list_buffer.begin(), a.act_list_buffer.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(editor_buffer(1).size(), form_size::file_list);
  // Editors are numbered 0 to 2; a number beyond them gives an empty buffer.
  EXPECT_TRUE(editor_buffer(3).empty());
  free_app_state();
  EXPECT_FALSE(have_app_state());
}

TEST_F(AppStateBlock, RunningOutOfMemoryEndsTheProgramWithAScreenError) {
  start(8000);  // less than the block needs
  // The call runs in a child process, so its exit does not end the tests. The text is looked for
  // in what the child writes to standard error.
  EXPECT_EXIT(allocate_app_state(42, "qvstart"), ::testing::ExitedWithCode(1), "Allocating memory");
}

}  // namespace
}  // namespace qv::records::testing
