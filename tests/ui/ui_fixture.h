// The interactive run's screens on a memory screen: the four tables in a scratch folder that is
// the current folder, the built screen library, help text and choice lists there, the polling
// engine started, the global keys bound and the interactive objects loaded as start-up does.
// Tests queue keys, then call a menu action or run the main menu.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/engine_state.h"
#include "platform/kit/kit_events.h"
#include "platform/kit/kit_form.h"
#include "records/app_state.h"
#include "records/record_layouts.h"
#include "records/settings_file.h"
#include "tests/kit/kit_fixture.h"
#include "tests/records/records_fixture.h"
#include "tests/support/run_program.h"
#include "ui/editor_exits.h"
#include "ui/global_keys.h"
#include "ui/interactive_objects.h"

namespace qv::ui::testing {

namespace fs = std::filesystem;
using records::set_text;

class UiTest : public records::testing::RecordsFixture<kit::testing::KitTest> {
 protected:
  void SetUp() override {
    RecordsFixture::SetUp();
    for (const char* name : {"qvscreen.vvd", "qvhelp.txt", "qv.chc"})
      fs::copy_file(fs::path(QV_TEST_BINARY_DIR "/data") / name, tmp_ / name);
    was_ = fs::current_path();
    fs::current_path(tmp_.path());
    // No line: store mode ends at once, unable to open its port.
    ::setenv("QV_COM1", (tmp_ / "no-such-port").c_str(), 1);
    ASSERT_EQ(engine::qvc_init(), 0);
    // As start-up does: the kit's F7 and F8 out of the form-level table.
    kit::event_table* form_keys = kit::evt_kit_table(kit::kit_table::form);
    kit::evt_key_bind(form_keys, kit::kc_f7, nullptr);
    kit::evt_key_bind(form_keys, kit::kc_f8, nullptr);
    bind_global_keys();
    load_interactive_objects();
  }
  void TearDown() override {
    engine::qvc_release();
    choice_form = nullptr;
    key_help_shown = key_help_none;
    ::unsetenv("QV_COM1");
    fs::current_path(was_);
    RecordsFixture::TearDown();
  }

  records::app_state& a() { return records::app(); }

  // A menu action, as the main menu calls it.
  int act(kit::kit_function action) {
    kit::kit_call c;
    c.frm = a().main_menu;
    return action(c);
  }

  void type(const std::string& text) { keys.push_text(text); }
  void key(int k) { keys.push(k); }
  // Empties the field the cursor is in (at most 30 characters), then types.
  void retype(const std::string& text) {
    keys.push(kit::kc_home);
    for (int i = 0; i < 30; ++i) keys.push(kit::kc_del);
    type(text);
  }

  std::string screen_text() const {
    std::string s;
    for (int r = 0; r < 25; ++r) s += screen.row_text(r) + "\n";
    return s;
  }
  bool on_screen(const std::string& text) const { return screen_text().find(text) != std::string::npos; }
  // A check queued at this point of the keys: `text` is on the screen (or not).
  void expect_shown(const std::string& text, bool shown = true) {
    keys.push_probe([this, text, shown] { EXPECT_EQ(on_screen(text), shown) << text << "\n" << screen_text(); });
  }
  // A box with `text` is up at this point; `answer` closes it.
  void expect_box(const std::string& text, int answer) {
    expect_shown(text);
    keys.push(answer);
  }

  // A check queued at this point of the keys: a cell of a region of a form holds `text`.
  void expect_cell(kit::form* const& form, const char* region, int row, int col, const std::string& text) {
    keys.push_probe([&form, region, row, col, text] {
      EXPECT_EQ(kit::region_get_text(kit::form_item_by_name(form, region), row, col), text) << region << " " << row << "," << col;
    });
  }

  // A store on file whose line passes the form's checks (a direct cable).
  void store_on_file(const std::string& id, const std::string& name) {
    save_new<records::store_record>(records::QVSTORES, id, [&](records::store_record& r) {
      set_text(r.name, name);
      set_text(r.port, "COM1");
      r.connect = 'Y';
      r.baud_rate = 9600;
      r.data_bits = 8;
      r.parity = 'N';
      r.stop_bits = 1;
    });
  }

  static std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // What qvdb, another process, finds in a table of the folder.
  std::string qvdb_dump(const std::string& table) {
    const auto run = qv::testing::run_program(QV_TEST_BINARY_DIR "/tools/qvdb/qvdb", {"--dir", tmp_.path().string(), "dump", table});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  fs::path was_;
};

}  // namespace qv::ui::testing
