// The engine state: its one initialisation, the run copies, the carrier check, the status
// forms and the routines the engine registers with the transfer engine.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/yes_flag.h"
#include "engine/engine_state.h"
#include "link/sec_timer.h"
#include "link/transfer_hooks.h"
#include "platform/kit/kit.h"
#include "records/db_tables.h"
#include "tests/kit/kit_fixture.h"
#include "tests/linesim/driven_clock.h"
#include "tests/support/temp_dir.h"
#include "tools/linesim/simulator.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

// Each fixture test runs in a temporary folder that holds its own copy of the screen library, with
// the link's timers on the same hand-moved clock as the screen kit. Most of them call qvc_init
// first, because the engine does not exist until then, and reach it afterwards through
// require_engine or engine_state. The engine and the two modem variables are process-wide, so
// TearDown releases the one and zeroes the others before the next test. The checks on the missing
// engine, is_yes and percent_of need no engine and use plain tests.
class EngineTest : public kit::testing::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    set_link_clock(&clock);
    was_ = fs::current_path();
    // A copy of its own: tests that run at once would find each other's read lock on the one
    // in the build.
    fs::copy_file(QV_TEST_BINARY_DIR "/data/qvscreen.vvd", folder_ / "qvscreen.vvd");
    // qvc_init looks for the screen library in the current folder, so this must come before a test
    // calls it; was_ has to be taken earlier, or there would be no way back.
    fs::current_path(folder_.path());
  }
  // The order matters: the engine lets go of its forms while the kit is still up, the link drops
  // its pointer to the clock before the fixture that owns it is destroyed, and the process leaves
  // the temporary folder before folder_ goes.
  void TearDown() override {
    qvc_release();
    modem_in_use = 0;
    modem_line_state = 0;
    KitTest::TearDown();
    set_link_clock(nullptr);
    fs::current_path(was_);
  }
  // Searches what has been drawn so far, so a test calls screen_refresh before it asks.
  bool on_screen(std::string_view text) const { return screen.text().find(text) != std::string::npos; }

  qv::testing::TempDir folder_;
  fs::path was_;
};

TEST_F(EngineTest, TheEngineIsMadeOnce) {
  // engine_state answers null before initialisation, where require_engine ends the program.
  EXPECT_EQ(engine_state(), nullptr);
  ASSERT_EQ(qvc_init(), 0);
  poll_engine* first = engine_state();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->dialog, nullptr);
  EXPECT_EQ(first->session_timeout, 30);
  // Kept from before the second qvc_init, to show afterwards that the forms were not loaded anew
  // under the same engine object.
  kit::form* forms[] = {first->store_poll_stat.form, first->hub_file_stat.form, first->hub_store_stat.form,
                        first->hub_act_stat.form};
  // A second call reads nothing: from a folder without the screen library it would end the
  // program if it tried.
  qv::testing::TempDir empty;
  fs::current_path(empty.path());
  EXPECT_EQ(qvc_init(), 0);
  EXPECT_EQ(engine_state(), first);
  EXPECT_EQ(first->store_poll_stat.form, forms[0]);
  EXPECT_EQ(first->hub_act_stat.form, forms[3]);
}

// The routines read and write fields at fixed offsets in these buffers, so a form whose record
// grows or shrinks in the screen library without its buffer following would put fields in the
// wrong place or past the end.
TEST_F(EngineTest, TheBuffersHoldTheFormsRecords) {
  ASSERT_EQ(qvc_init(), 0);
  poll_engine& e = require_engine();
  EXPECT_EQ(kit::form_record_size(e.store_poll_stat.form), e.store_poll_stat.buffer.size());
  EXPECT_EQ(kit::form_record_size(e.hub_file_stat.form), e.hub_file_stat.buffer.size());
  EXPECT_EQ(kit::form_record_size(e.hub_store_stat.form), e.hub_store_stat.buffer.size());
  EXPECT_EQ(kit::form_record_size(e.hub_act_stat.form), e.hub_act_stat.buffer.size());
}

// No fixture here, so no engine has been made. The death test runs the block in a child process,
// which keeps both the redirected output and the exit away from the other tests.
TEST(EngineEntryTest, UseBeforeInitEndsTheProgram) {
  EXPECT_EXIT(
      {
        ::dup2(2, 1);  // the message goes to standard output; let the death test see it
        require_engine();
      },
      ::testing::ExitedWithCode(1), "Must call qvc_init");
}

// A blank counts as yes: only 'N', 'n' and the zero byte give 0, so a field filled with spaces is
// not the same as an empty one.
TEST(YesFlag, OnlyNothingAndNAreNo) {
  EXPECT_EQ(is_yes('Y'), 1);
  EXPECT_EQ(is_yes('y'), 1);
  EXPECT_EQ(is_yes('1'), 1);
  EXPECT_EQ(is_yes(' '), 1);
  EXPECT_EQ(is_yes('N'), 0);
  EXPECT_EQ(is_yes('n'), 0);
  EXPECT_EQ(is_yes('\0'), 0);
}

TEST(Percent, SixtyFourBits) {
  EXPECT_EQ(percent_of(0, 0), 0);
  // A total of zero gives 0 whatever has been done, so a file of unknown or zero length never
  // leads to a division by zero.
  EXPECT_EQ(percent_of(500, 0), 0);
  // The fraction is dropped: 1 * 100 / 3 is 33.
  EXPECT_EQ(percent_of(1, 3), 33);
  // Above 21 MB the product passes 32 bits.
  EXPECT_EQ(percent_of(30'000'000, 40'000'000), 75);
  // Both counts still fit a signed 32-bit number, but the product is 200,000,000,000.
  EXPECT_EQ(percent_of(2'000'000'000, 2'000'000'000), 100);
}

TEST_F(EngineTest, ProgressFillsAndShowsTheForms) {
  ASSERT_EQ(qvc_init(), 0);
  poll_engine& e = require_engine();
  kit::fm_up(e.hub_file_stat.form);
  // The timer starts at the clock's present tick and the clock then moves 65 seconds, which is
  // where 00:01:05 below comes from.
  timer_start(e.file_timer, 0);
  clock.advance(seconds_to_ticks(65));
  TransferContext ctx;
  ctx.position = 30'000'000;
  ctx.file_length = 40'000'000;
  ctx.status = -616;  // carrier lost while receiving
  register_hub_routines();
  // default_progress passes the context to whichever routines were registered last, so the same
  // call fills the hub's form here and the store's form further down.
  default_progress(ctx);
  const byte_span hub = e.hub_file_stat.record();
  EXPECT_EQ(get_i32(hub, hub_file_stat_at::percent), 75);
  EXPECT_EQ(get_i32(hub, hub_file_stat_at::bytes), 30'000'000);
  EXPECT_EQ(get_text(hub, hub_file_stat_at::elapsed, 9), "00:01:05");
  EXPECT_EQ(get_text(hub, hub_file_stat_at::status, 57), "Can't get character");
  // The record is filled at once, but the screen is compared only after this refresh.
  kit::screen_refresh();
  EXPECT_TRUE(on_screen("30000000"));
  EXPECT_TRUE(on_screen("Can't get character"));

  kit::form_down(e.hub_file_stat.form);
  kit::fm_up(e.store_poll_stat.form);
  ctx.status = 0;
  // The position stays at 30,000,000, so the 0 percent below comes from the missing length alone;
  // once the length is back the same position gives 75.
  ctx.file_length = 0;
  register_store_routines();
  default_progress(ctx);
  const byte_span store = e.store_poll_stat.record();
  // The store form keeps its percent in 16 bits where the hub form uses 32, so the two records
  // cannot share one reader.
  EXPECT_EQ(get_i16(store, store_poll_stat_at::percent), 0);
  EXPECT_EQ(get_text(store, store_poll_stat_at::status, 57), "Ok");
  ctx.file_length = 40'000'000;
  default_progress(ctx);
  EXPECT_EQ(get_i16(store, store_poll_stat_at::percent), 75);
  EXPECT_EQ(get_i32(store, store_poll_stat_at::file_length), 40'000'000);
}

TEST_F(EngineTest, UnregisteredRoutinesAreSilent) {
  ASSERT_EQ(qvc_init(), 0);
  // Registered first, so that the silence shows unregister_routines took the routines away, rather
  // than that none were ever there.
  register_hub_routines();
  unregister_routines();
  TransferContext ctx;
  ::testing::internal::CaptureStdout();
  default_progress(ctx);
  default_status("GetFileName: sending RINIT");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(EngineTest, TransfersReadTheKitsKeyboard) {
  ASSERT_EQ(qvc_init(), 0);
  EXPECT_FALSE(TransferKeyWaiting());
  keys.push(27);
  // Looking does not use up the key: the same 27 (Escape) is still there for TransferReadKey.
  EXPECT_TRUE(TransferKeyWaiting());
  EXPECT_EQ(TransferReadKey(), 27);
}

TEST_F(EngineTest, CarrierCheck) {
  ASSERT_EQ(qvc_init(), 0);
  qv::testing::TempDir dir;
  linesim::ManualSimClock sim_clock;
  linesim::testing::DrivenClock line_clock(sim_clock);
  linesim::Simulator sim(dir.path(), {}, sim_clock);
  line_clock.attach(&sim);
  ASSERT_TRUE(sim.add_port("cable") && sim.add_port("far") && sim.add_cable("cable", "far"));
  ASSERT_TRUE(sim.add_port("modem") && sim.add_modem("modem", {}));
  sim.step(0);
  auto open = [&](const char* name) {
    return serial::OpenDevicePort(sim.device(name).string(), 0, {9600, 'N', 8, 1}, line_clock);
  };
  // The port is asked for its carrier only when a modem is in use and the line state is 1; the
  // first three rows pass on the modem port without one. With both at 1 the port decides, and no
  // port at all counts as no carrier.
  struct Case {
    std::int16_t in_use;
    std::int16_t line;
    const char* port;  // null: no port open
    bool ok;
  } cases[] = {
      {0, 1, "modem", true},    // a direct cable is never asked
      {1, -1, "modem", true},   // the line is not up yet
      {1, 0, "modem", true},    // hung up
      {1, 1, "modem", false},   // up, but no carrier
      {1, 1, "cable", true},
      {1, 1, nullptr, false},
  };
  poll_engine& e = require_engine();
  for (const auto& c : cases) {
    // The previous port is closed before the next is opened, since several rows in a row use the
    // same device; it also leaves the last row with none.
    e.port.reset();
    if (c.port != nullptr) e.port = open(c.port);
    modem_in_use = c.in_use;
    modem_line_state = c.line;
    EXPECT_EQ(carrier_ok() != 0, c.ok) << c.in_use << " " << c.line << " " << (c.port ? c.port : "none");
    // The transfer engine's check must agree with the engine's own, or a transfer would run on
    // after the engine had given the line up.
    EXPECT_EQ(TransferCarrierOk() != 0, c.ok);
  }
  // The engine outlives this function, while the port works with line_clock and the simulator,
  // which are locals; left open, it would be closed in TearDown after they are gone.
  e.port.reset();
}

TEST_F(EngineTest, RunCopiesComeFromTheCurrentRecords) {
  ASSERT_EQ(records::db_init(), 0);
  records::store_record store;
  records::set_text(store.id, "005");
  records::set_text(store.name, "Harbour Street");
  records::set_text(store.port, "COM2");
  store.connect = 'Y';
  store.baud_rate = 9600;
  store.data_bits = 7;
  store.parity = 'E';
  store.stop_bits = 2;
  // encode fills the table's current record in memory, which is where the load routines look;
  // nothing is added to a table, and the engine itself is not needed.
  store.encode(records::table_record(records::QVSTORES));
  records::file_list_record list;
  records::set_text(list.id, "L1");
  records::set_text(list.sr[0].first_name, "PRICES.DAT");
  records::set_text(list.sr[1].first_name, "SALES.#");
  records::set_text(list.sr[1].second_name, "SALES\\S.#");
  list.sr[1].required = 'Y';
  list.encode(records::table_record(records::QVFLISTS));
  records::activity_record act;
  records::set_text(act.id, "ACT1");
  records::set_text(act.beg_time, "ASAP");
  act.timeout = 45;
  act.retries = 2;
  // Row 3 is filled while rows 0 to 2 stay empty, to show that rows keep their index and are not
  // moved up.
  records::set_text(act.sr[3].store_id, "005");
  records::set_text(act.sr[3].recv_id, "L1");
  act.encode(records::table_record(records::QVACTIVS));

  store_call s;
  s.results.result = -13;
  load_store(s);
  EXPECT_EQ(records::text_of(s.id), "005");
  EXPECT_EQ(records::text_of(s.port_name), "COM2");
  EXPECT_EQ(s.connection, 'Y');
  EXPECT_EQ(s.baud_rate, 9600);
  // The record holds the number 7, the run copy the character '7'; the stop bits change in the
  // same way.
  EXPECT_EQ(s.data_bits, '7');
  EXPECT_EQ(s.parity, 'E');
  EXPECT_EQ(s.stop_bits, '2');
  EXPECT_EQ(s.results.result, -13) << "the results are the run's own";

  file_list_run l;
  load_file_list(l);
  EXPECT_EQ(records::text_of(l.rows[0].source), "PRICES.DAT");
  // Row 0 has no second name, so the first name serves as the destination too; row 1 has one and
  // keeps it.
  EXPECT_EQ(records::text_of(l.rows[0].destination), "PRICES.DAT");
  EXPECT_EQ(records::text_of(l.rows[1].destination), "SALES\\S.#");
  EXPECT_EQ(l.rows[1].required, 'Y');

  activity_run a;
  // Set on the very row that is loaded below: load_activity must fill the row's fields one by one,
  // since clearing the row would lose the outcome of a call.
  a.rows[3].call_status = -3;
  load_activity(a);
  EXPECT_EQ(records::text_of(a.id), "ACT1");
  EXPECT_EQ(records::text_of(a.start_time), "ASAP");
  EXPECT_EQ(a.timeout, 45);
  EXPECT_EQ(a.retries, 2);
  EXPECT_EQ(records::text_of(a.rows[3].store_id), "005");
  EXPECT_EQ(records::text_of(a.rows[3].receive_list), "L1");
  EXPECT_EQ(a.rows[3].call_status, -3);
  // The fixture's TearDown does not close the tables, so the test that opened them does.
  records::db_shutdown();
}

}  // namespace
}  // namespace qv::engine
