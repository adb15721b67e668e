// Store mode against a scripted hub: what it serves and ignores, when it goes back to waiting,
// when it ends, and what it logs.
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/identity_word.h"
#include "engine/store_mode.h"
#include "link/file_offer.h"
#include "link/session_frame.h"
#include "tests/engine/run_fixture.h"

namespace qv::engine::testing {
namespace {

// These tests run store_mode as the engine's part and judge it by its return value, its log with
// the times masked, and the files left in the two folders. In most of them a scripted hub talks
// from the peer's thread: it sends CONNECT, then "who", reads the "iam" answer, asks for files,
// and closes with "end_session". The others run store_mode alone in the test's thread, where typed
// keys or a probe at the keyboard bring it to an end.
class StoreModeTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    // The base SetUp has already run qvc_init, so these values count because store_mode reads the
    // settings when it starts.
    settings({"port=COM1", "connect=Y", "log_name=STORE.LOG"});
  }

  // The empty name makes store_mode take its log name from the settings, here STORE.LOG. run joins
  // the hub's thread before it returns, so the status and the hub's captured variables can be read
  // without a lock.
  status_code run_store(const std::function<void()>& hub) {
    status_code status = 0;
    run([&] { status = store_mode(""); }, hub);
    return status;
  }

  // The scripted hub's side of a call.
  void connect() { port_puts(*peer_port_, "CONNECT"); }
  // The tests expect 6 when the store has taken a word. That says nothing of whether it will act
  // on it: a "send" with the wrong number of words gets 6 as well.
  int say(std::string_view word, std::initializer_list<std::string_view> args = {}) {
    return send_command(peer_, word, args);
  }
  // A failed receive becomes a readable text, so a comparison fails with "(nothing)" in its
  // message instead of with an empty string.
  std::string hear() {
    std::array<char, session_buffer_size> text{};
    return receive_command(peer_, text) < 0 ? std::string("(nothing)") : std::string(text.data());
  }
  // The opening of a call. The "iam" answer has to be read here, or the next step would find it on
  // the line in place of its own reply.
  void who(std::string_view store, std::string_view activity) {
    connect();
    EXPECT_EQ(say("who", {store, activity}), 6);
    EXPECT_EQ(hear(), "iam " + identity_word());
  }

  std::string store_log() { return masked(read_file(home() / "STORE.LOG")); }
  // Reads the form's record, not the screen. The hub's thread may call it during a run because the
  // two threads take turns on the shared clock.
  std::string form_text(std::size_t at, std::size_t width) {
    return get_text(require_engine().store_poll_stat.record(), at, width);
  }
};

TEST_F(StoreModeTest, ServesTheHubsFilesUntilEndSession) {
  write_file(home() / "SALES.DAT", std::string(4000, 's'));
  write_file(peer_dir() / "PRICES.DAT", std::string(3000, 'p'));
  const status_code status = run_store([&] {
    connect();
    // Capitals are served like "who"; the store answers whatever store id it is given.
    EXPECT_EQ(say("WHO", {"999", "NIGHT"}), 6);
    EXPECT_EQ(hear(), "iam QUORVANE");
    // A "send" of 5 or 7 words is taken and ignored.
    EXPECT_EQ(say("send", {"SALES.DAT", "SALES.012", "Y", "NIGHT"}), 6);
    EXPECT_EQ(say("send", {"SALES.DAT", "SALES.012", "Y", "NIGHT", "012", "MORE"}), 6);
    EXPECT_EQ(say("recv", {"PRICES.DAT", "PRICES.DAT", "Y", "NIGHT", "012"}), 6);
    // The words are seen from the store's side: after "recv" the hub offers a file, after "send"
    // it accepts one.
    EXPECT_EQ(offer_file(peer_, "PRICES.DAT", "PRICES.DAT"), 0);
    EXPECT_EQ(say("send", {"SALES.DAT", "SALES.012", "Y", "NIGHT", "012"}), 6);
    EXPECT_EQ(accept_file(peer_, "SALES.012"), 0);
    EXPECT_EQ(say("end_session", {"NIGHT", "012"}), 6);
  });
  EXPECT_EQ(status, 0);
  // The file lines carry the store id given with "send" or "recv" (012), while the END line keeps
  // the one from "who" (999), although "end_session" named 012. The two ignored "send" words leave
  // no line.
  EXPECT_EQ(store_log(),
            "MM/DD/YY HH:MM:SS     QV                  BEGIN   Waiting for connect.\n"
            "MM/DD/YY HH:MM:SS     QV                  CONNECT to hub\n"
            "MM/DD/YY HH:MM:SS     QV        012 NIGHT RCVD    PRICES.DAT  Bytes: 3000\n"
            "MM/DD/YY HH:MM:SS     QV        012 NIGHT SENT    SALES.DAT to SALES.012  Bytes: 4000\n"
            "MM/DD/YY HH:MM:SS     QV        999 NIGHT END     End session\n"
            "                                  Status: Successful\n"
            "\n");
  EXPECT_EQ(read_file(home() / "PRICES.DAT"), std::string(3000, 'p'));
  EXPECT_EQ(read_file(peer_dir() / "SALES.012"), std::string(4000, 's'));
  // The port is closed on the way out, but the object stays with the engine.
  EXPECT_FALSE(require_engine().port->is_open());
}

TEST_F(StoreModeTest, RestartAndAMissingRequiredFileBringItBackToWaiting) {
  std::string waiting_text, waiting_store;
  const status_code status = run_store([&] {
    who("007", "NIGHT");
    say("restart");
    // Gives the engine turns to drop the call and rewrite its form; read at once, the form could
    // still show store 007.
    wait_ticks(20);
    waiting_text = form_text(store_poll_stat_at::text, 47);
    waiting_store = form_text(store_poll_stat_at::store_id, 6);

    who("007", "NIGHT");
    // Not required: logged, and the call goes on.
    EXPECT_EQ(say("send", {"NOTE.TXT", "NOTE.TXT", "N", "NIGHT", "007"}), 6);
    // The -52 reaches the hub as the result of the transfer, and the store logs the same failure
    // as Error 52.
    EXPECT_EQ(accept_file(peer_, "NOTE.TXT"), -52);
    // Required: the call goes on, but "end_session" does not end store mode.
    EXPECT_EQ(say("send", {"SALES.DAT", "SALES.007", "Y", "NIGHT", "007"}), 6);
    EXPECT_EQ(accept_file(peer_, "SALES.007"), -52);
    EXPECT_EQ(say("end_session", {"NIGHT", "007"}), 6);

    // The second call ended without an END line, so store mode is still waiting. This call has no
    // missing file, and its "end_session" ends the run with success: the earlier failure is not
    // carried over.
    who("012", "DAY");
    EXPECT_EQ(say("end_session", {"DAY", "012"}), 6);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(waiting_text, "Waiting for a connection...");
  EXPECT_EQ(waiting_store, "");
  const std::string log = store_log();
  EXPECT_EQ(log,
            "MM/DD/YY HH:MM:SS     QV                  BEGIN   Waiting for connect.\n"
            "MM/DD/YY HH:MM:SS     QV                  CONNECT to hub\n"
            "MM/DD/YY HH:MM:SS     QV                  RESTART Restarting store mode.\n"
            "MM/DD/YY HH:MM:SS     QV                  CONNECT to hub\n"
            "MM/DD/YY HH:MM:SS     QV        007 NIGHT SENT    NOTE.TXT to NOTE.TXT  Bytes: 0\n"
            "                                  **** ERROR **** Error 52 = File not found\n"
            "\n"
            "MM/DD/YY HH:MM:SS     QV        007 NIGHT SENT    SALES.DAT to SALES.007  Bytes: 0\n"
            "                                  **** ERROR **** Error 52 = File not found\n"
            "\n"
            "MM/DD/YY HH:MM:SS     QV                  CONNECT to hub\n"
            "MM/DD/YY HH:MM:SS     QV        012 DAY   END     End session\n"
            "                                  Status: Successful\n"
            "\n");
}

// "who" and "recv" make do with fewer words, unlike "send", which must have exactly six. The ids
// that were left out show as blanks in the log.
TEST_F(StoreModeTest, WordsMissingFromWhoAndRecvAreEmpty) {
  write_file(peer_dir() / "A.DAT", "a\n");
  const status_code status = run_store([&] {
    connect();
    EXPECT_EQ(say("who"), 6);
    EXPECT_EQ(hear(), "iam QUORVANE");
    EXPECT_EQ(say("recv", {"A.DAT", "A.DAT"}), 6);
    EXPECT_EQ(offer_file(peer_, "A.DAT", "A.DAT"), 0);
    EXPECT_EQ(say("end_session"), 6);
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(store_log().find("QV                  RCVD    A.DAT  Bytes: 2\n"), std::string::npos) << store_log();
  EXPECT_EQ(read_file(home() / "A.DAT"), "a\n");
}

// Store mode alone in the test's thread: the clock moves at each look, and a probe at the
// keyboard acts in the middle of a wait.
TEST_F(StoreModeTest, AMessageThatDoesNotComeLogsARestartAndAnAbortEndsIt) {
  // The hub's port is opened in this thread and says only CONNECT. Store mode then waits for a
  // message in vain, times out, logs the restart and goes back to waiting, where the operator's
  // keys reach it.
  ASSERT_EQ(open_session_port(peer_, "COM2", 9600, 8, 'N', 1), 0);
  connect();
  std::uint32_t looked_at = 0;
  keys_.type_when(
      [&] {
        // The log is read once a tick.
        if (clock_.ticks() == looked_at) return false;
        looked_at = clock_.ticks();
        // This works only because the RESTART line is in the file while store mode is still
        // running with its log open.
        return read_file(home() / "STORE.LOG").find("RESTART") != std::string::npos;
      },
      {27, 'y'});
  // Escape asks to stop and 'y' confirms; the result -1 matches Error 1, User abort, in the log
  // below.
  EXPECT_EQ(store_mode(""), -1);
  EXPECT_EQ(store_log(),
            "MM/DD/YY HH:MM:SS     QV                  BEGIN   Waiting for connect.\n"
            "MM/DD/YY HH:MM:SS     QV                  RESTART Restarting store mode.\n"
            "                                  **** ERROR **** Error 2 = Time out\n"
            "\n"
            "MM/DD/YY HH:MM:SS     QV                  END     End session\n"
            "                                  **** ERROR **** Error 1 = User abort\n"
            "\n");
}

TEST_F(StoreModeTest, APortThatFailsWhileWaitingEndsStoreMode) {
  bool closed = false;
  keys_.at_each_look([&] {
    // The port is null until store_mode has opened it, and the flag keeps the probe from closing
    // it a second time.
    if (!closed && engine_state()->port) closed = engine_state()->port->Close() >= 0;
  });
  const status_code status = store_mode("");
  EXPECT_TRUE(closed);
  EXPECT_LT(status, 0);
  // -1 is a user abort and -2 a time out, which would only lead back to waiting. A failing port
  // has to give another error, whose exact value is left open here.
  EXPECT_NE(status, -1);
  EXPECT_NE(status, -2);
  EXPECT_NE(store_log().find("END     End session\n"), std::string::npos) << store_log();
}

TEST_F(StoreModeTest, APortThatCannotBeOpenedEndsItBeforeItsLog) {
  // Replaces the COM1 of SetUp, and the variable below points COM3 at a path that does not exist.
  settings({"port=COM3"});
  ::setenv("QV_COM3", (dir_ / "nothing-here").c_str(), 1);
  EXPECT_EQ(store_mode("OTHER.LOG"), -34);
  ::unsetenv("QV_COM3");
  // The port is opened before the log, so a failure there leaves neither the named log nor the one
  // from the settings.
  EXPECT_FALSE(fs::exists(home() / "OTHER.LOG"));
  EXPECT_FALSE(fs::exists(home() / "STORE.LOG"));
}

TEST_F(StoreModeTest, ItLogsToTheNameItIsGiven) {
  // With no condition the keys are typed from the first look at the keyboard, so store mode ends
  // soon after it begins to wait.
  keys_.type_when({}, {27, 'y'});
  EXPECT_EQ(store_mode("OTHER.LOG"), -1);
  EXPECT_NE(read_file(home() / "OTHER.LOG").find("Waiting for connect."), std::string::npos);
  EXPECT_FALSE(fs::exists(home() / "STORE.LOG"));
}

TEST(IdentityWord, IsTheSettingWhenItIsEightCapitals) {
  ::unsetenv(identity_word_variable);
  // The variable is removed first, because the environment the tests run in might set it, and
  // again at the end, because the store mode tests expect the default.
  EXPECT_EQ(identity_word(), "QUORVANE");
  const std::pair<const char*, const char*> cases[] = {
      {"HARBOURS", "HARBOURS"}, {"harbours", "QUORVANE"}, {"HARBOUR", "QUORVANE"}, {"HARBOUR1", "QUORVANE"}, {"", "QUORVANE"}};
  for (const auto& [set, word] : cases) {
    ::setenv(identity_word_variable, set, 1);
    // The setting is read anew at each call. Seven letters, lower case, a digit in the eighth
    // place and an empty value all fall back to the default.
    EXPECT_EQ(identity_word(), word) << set;
  }
  ::unsetenv(identity_word_variable);
}

}  // namespace
}  // namespace qv::engine::testing
