// The activity run at the hub against a scripted store: the rows, the lists, the passes and
// retries, the activity status, what goes over the line after a failure, and the operator's
// abort; the start-time wait on a driven clock; the store-id substitution.
#include <algorithm>
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/activity_run.h"
#include "engine/identity_word.h"
#include "engine/start_wait.h"
#include "link/file_offer.h"
#include "link/session_args.h"
#include "link/session_frame.h"
#include "platform/kit/kit_form.h"
#include "records/table_operations.h"
#include "tests/engine/run_fixture.h"
#include "tests/kit/kit_fixture.h"

namespace qv::engine::testing {
namespace {

// What the scripted store does beside serving as store mode would.
struct StoreScript {
  // The word it answers "who" with, by the store id the hub sent.
  std::function<std::string(const std::string&)> word = [](const std::string&) { return identity_word(); };
  // Runs at each call, numbered from 1, when "CONNECT" came.
  std::function<void(int)> at_call;
  // After this many files it stops reading: the hub's next message gets no answer.
  int files_before_silence = -1;
  // Sees every message's words.
  std::function<void(const std::vector<std::string>&)> message;
};

// Both stores are on COM1, so one scripted store with one folder answers for both. The ids 7 and
// 12 appear as 007 and 012 in messages, logs and file names. A "-" for the second name keeps the
// first, and the "#" in MSG.# becomes the store id. The last letter says whether the file is
// required.
const char* const two_stores =
    "store 7\n  port COM1\n  connect Y\n"
    "store 12\n  port COM1\n  connect Y\n"
    "filelist SEND1\n  file PRICES.DAT - Y\n  file MSG.# MSG.TXT Y\n  file NOTE.TXT - N\n"
    "filelist RECV1\n  file SALES.DAT SALES.# Y\n";

// Sets the hub's real poll_activity against a store played by serve(). A test seeds the tables,
// writes the files, calls run_night() with a script and then looks at the returned status, the
// log, the files and the words the store heard.
class HubRunTest : public RunTest {
 protected:
  // Seeds the two stores and lists and the activity NIGHT with these rows ("7 SEND1 RECV1").
  void seed_night(const std::vector<std::string>& rows, int retries = 1, const std::string& extra = "") {
    // The extra text goes before the activity, because an event row is only seeded when the lists
    // it names are already on file.
    std::string text = std::string(two_stores) + extra +
                       "activity NIGHT\n  beg_time ASAP\n  log_name NIGHT.LOG\n  timeout 5\n  retries " +
                       std::to_string(retries) + "\n";
    for (const auto& r : rows) text += "  event " + r + "\n";
    seed(text);
  }
  // Takes a file list off file again, for rows that name a list that is not there (qvdb
  // seeds only rows whose lists are on file).
  void drop_list(const std::string& id) {
    // The table is opened just for this and closed again, since run_night() opens the tables
    // itself.
    ASSERT_EQ(records::db_open(records::QVFLISTS), 0);
    ASSERT_EQ(records::db_find(id, records::QVFLISTS), 0);
    ASSERT_EQ(records::db_delete(records::QVFLISTS), 0);
    records::db_close_all();
  }
  // NOTE.TXT is not written, so the optional row of SEND1 meets a missing file. The sizes come
  // back as the byte counts in the log: 3000 for PRICES.DAT, 7 for a message, 5000 for SALES.DAT.
  void hub_files() {
    write_file(home() / "PRICES.DAT", std::string(3000, 'p'));
    write_file(home() / "MSG.007", "to 007\n");
    write_file(home() / "MSG.012", "to 012\n");
    write_file(peer_dir() / "SALES.DAT", std::string(5000, 's'));
  }

  status_code run_night(const StoreScript& script = {}) {
    status_code status = 0;
    run(
        [&] {
          // poll_activity expects open tables and leaves them closed, so they are opened anew for
          // each run. A failed ASSERT leaves only this lambda; status then stays 0, and the
          // failure is on record with the test.
          ASSERT_EQ(records::db_open_all(), 0);
          status = poll_activity("NIGHT");
        },
        [&] { serve(script); });
    return status;
  }

  // A store in store mode, as far as these tests need one.
  void serve(const StoreScript& script) {
    // Both counters run over the whole activity and not per call, so files_before_silence counts
    // files across calls as well.
    int calls = 0, files = 0;
    while (!peer_done_) {
      // The wait is limited so that the loop comes back to look at peer_done_; without that the
      // store would wait on for a call after the hub has finished.
      if (wait_string(*peer_port_, 1, "CONNECT") < 0) continue;
      if (script.at_call) script.at_call(++calls);
      for (bool in_call = true; in_call;) {
        if (peer_done_) {
          // The hub's last words may still be on their way.
          wait_ticks(3);
          // With nothing left on the line the store stops. Otherwise it reads on, so that a
          // closing "restart" or "end_session" still gets into the words heard.
          if (port_ready(*peer_port_) == 0) break;
        }
        // The default of -1 never equals the count, which starts at 0, so a plain script never
        // falls silent.
        if (files == script.files_before_silence) {
          // Gone: the hub hears nothing more until it ends.
          while (!peer_done_) wait_ticks(1);
          return;
        }
        std::array<char, session_buffer_size> message{};
        if (receive_command(peer_, message) < 0) break;
        std::array<char*, 10> w{};
        // The count is held to the 10 places of w, because arg() and the vector for the script
        // index w by it.
        const std::size_t n = std::min<std::size_t>(split_args(message.data(), w), w.size());
        auto arg = [&](std::size_t i) { return i < n ? std::string(w[i]) : std::string(); };
        const std::string word = arg(0);
        // Noted before the word is acted on, so words that no branch below handles are recorded
        // too.
        heard(word);
        if (script.message) script.message(std::vector<std::string>(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n)));
        int r = 0;
        if (word == "who") {
          send_command(peer_, "iam", {script.word(arg(1))});
        } else if (word == "recv") {
          // The words are seen from the store: "recv" makes it take a file from the hub's send
          // list, and "send" makes it offer one for the hub's receive list.
          r = accept_file(peer_);
          // Counts the attempt, whatever accept_file returned, so a file missing at the hub counts
          // too.
          ++files;
        } else if (word == "send") {
          // Only the two names are used here; the flag, the activity and the store id that follow
          // them are left to the tests that look at the whole message.
          r = offer_file(peer_, arg(1), arg(2));
          ++files;
        } else if (word == "end_session" || word == "restart") {
          // Both words only end the call here. The outer loop then waits for the next "CONNECT",
          // so a second row or a further pass finds the store again.
          in_call = false;
        }
        // -52 is "File not found", after which the store keeps listening; any other failure sends
        // it back to waiting for a call. The hub must not go on with its list then.
        if (r < 0 && r != -52) in_call = false;  // store mode leaves its command loop
      }
    }
  }

  std::string night_log() { return masked(read_file(home() / "NIGHT.LOG")); }

  // The last-poll table as qvdb dumps it.
  std::string last_poll() {
    // A separate process reads the table, so this shows what the run has left on disk and not what
    // the hub's code holds in memory.
    auto run = qv::testing::run_program(qvdb(), {"--dir", home().string(), "dump", "lastpoll"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }
};

// The whole log is compared, which fixes the order as well: the send list before the receive list,
// and one row finished before the next is dialled. The missing optional NOTE.TXT shows 0 bytes and
// no error.
TEST_F(HubRunTest, ASuccessfulRunMovesBothListsOfEveryStore) {
  seed_night({"7 SEND1 RECV1", "12 SEND1 RECV1"});
  hub_files();
  EXPECT_EQ(run_night(), 0);
  EXPECT_EQ(night_log(),
            "MM/DD/YY HH:MM:SS     QV            NIGHT BEGIN   Begin activity\n"
            "MM/DD/YY HH:MM:SS     QV        007 NIGHT DIAL    Attempt # 1\n"
            "MM/DD/YY HH:MM:SS     QV        007 NIGHT SENT    PRICES.DAT to PRICES.DAT  Bytes: 3000\n"
            "MM/DD/YY HH:MM:SS     QV        007 NIGHT SENT    MSG.007 to MSG.TXT  Bytes: 7\n"
            "MM/DD/YY HH:MM:SS     QV        007 NIGHT SENT    NOTE.TXT to NOTE.TXT  Bytes: 0\n"
            "MM/DD/YY HH:MM:SS     QV        007 NIGHT RCVD    SALES.007 from SALES.DAT  Bytes: 5000\n"
            "MM/DD/YY HH:MM:SS     QV        007 NIGHT END     End Event. Status = Successful\n"
            "                                  Status: Successful\n"
            "\n"
            "MM/DD/YY HH:MM:SS     QV        012 NIGHT DIAL    Attempt # 1\n"
            // The same store behind both rows has it already.
            "MM/DD/YY HH:MM:SS     QV        012 NIGHT SENT    PRICES.DAT to PRICES.DAT  Bytes: 0\n"
            "MM/DD/YY HH:MM:SS     QV        012 NIGHT SENT    MSG.012 to MSG.TXT  Bytes: 7\n"
            "MM/DD/YY HH:MM:SS     QV        012 NIGHT SENT    NOTE.TXT to NOTE.TXT  Bytes: 0\n"
            "MM/DD/YY HH:MM:SS     QV        012 NIGHT RCVD    SALES.012 from SALES.DAT  Bytes: 5000\n"
            "MM/DD/YY HH:MM:SS     QV        012 NIGHT END     End Event. Status = Successful\n"
            "                                  Status: Successful\n"
            "\n"
            "MM/DD/YY HH:MM:SS     QV            NIGHT END     End Activity. Status = Successful\n"
            "                                  Status: Successful\n"
            "\n");
  EXPECT_EQ(read_file(home() / "SALES.012"), std::string(5000, 's'));
  // Both rows write MSG.TXT into the same folder, so the text for store 012, the later row, is
  // what remains.
  EXPECT_EQ(read_file(peer_dir() / "MSG.TXT"), "to 012\n");
  const std::string lp = last_poll();
  // One run leaves records under three kinds of key: the activity alone, the activity with a
  // store, and the store alone.
  EXPECT_NE(lp.find("lastpoll NIGHT -"), std::string::npos) << lp;
  EXPECT_NE(lp.find("lastpoll NIGHT 007"), std::string::npos) << lp;
  EXPECT_NE(lp.find("lastpoll - 012"), std::string::npos) << lp;
}


// Every store event fails: the store answers "who" with another word.
class PassTest : public HubRunTest, public ::testing::WithParamInterface<int> {};

// With 2 retries there are 3 attempts. The first two give a warning each for DIAL and for the end
// of the event, 4 in all. The third gives those two as errors, and the end of the activity adds a
// third error.
TEST_P(PassTest, FailedStoresAreCalledAgainInEachPassUpToTheRetries) {
  const int retries = GetParam();
  seed_night({"7 SEND1 RECV1"}, retries);
  hub_files();
  StoreScript script;
  script.word = [](const std::string&) { return std::string("NOBODYXX"); };
  EXPECT_EQ(run_night(script), -55);
  const std::string log = night_log();
  for (int attempt = 1; attempt <= retries + 1; ++attempt)
    EXPECT_EQ(count_of(log, "DIAL    Attempt # " + std::to_string(attempt) + "\n"), 1) << log;
  // Counted without a number, so an attempt beyond the last expected one would show up here.
  EXPECT_EQ(count_of(log, "DIAL    Attempt # "), retries + 1);
  // The passes that a later one may repair warn; the last one's failures are errors.
  EXPECT_EQ(count_of(log, "**** WARNING **** Error 55 = Call failed"), 2 * retries);
  EXPECT_EQ(count_of(log, "**** ERROR **** Error 55 = Call failed"), 3);  // DIAL, END event, END activity
  EXPECT_EQ(count_of(log, "End Event. Status = Call failed. Will retry.\n"), retries);
  // The newline straight after the full stop keeps the lines that go on with "Will retry." out of
  // this count.
  EXPECT_EQ(count_of(log, "End Event. Status = Call failed.\n"), 1);
  // The store's identity is checked before the lists are begun, so a wrong answer to "who" means
  // that no file is tried.
  EXPECT_EQ(count_of(log, "SENT"), 0);
  // The status row numbers the retry and not the attempt: after 2 retries, which is attempt 3, it
  // reads "Retry 02". In a run without retries it stays blank.
  const std::string retry = get_text(require_engine().hub_store_stat.record(), hub_store_stat_at::retry, 9);
  EXPECT_EQ(retry, retries == 0 ? std::string() : "Retry 0" + std::to_string(retries));
  // A failed event ends with "restart" alone: "end_session" would end store mode there.
  const std::vector<std::string> heard = words_heard();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "who"), retries + 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "restart"), retries + 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "end_session"), 0);
}

// No retry, one retry, and two, where a middle pass is neither the first nor the last.
INSTANTIATE_TEST_SUITE_P(Retries, PassTest, ::testing::Values(0, 1, 2));

TEST_F(HubRunTest, TheNextPassMovesOnlyTheListThatFailed) {
  seed_night({"7 SEND1 RECV1"});
  hub_files();
  // SALES.DAT is a required row of RECV1, so its absence fails the first pass after the send list
  // has gone through.
  fs::remove(peer_dir() / "SALES.DAT");
  StoreScript script;
  script.at_call = [&](int call) {
    // Runs when the second "CONNECT" arrives, before the store reads any message of that call, so
    // the file is there when the hub asks for it.
    if (call == 2) write_file(peer_dir() / "SALES.DAT", "sales\n");
  };
  // A failure that a later pass repairs does not stay in the activity's status.
  EXPECT_EQ(run_night(script), 0);
  const std::string log = night_log();
  const std::size_t second = log.find("Attempt # 2");
  ASSERT_NE(second, std::string::npos) << log;
  // The log is split at the second attempt: all three SENT entries belong to the first pass, and
  // the second has none because that list had succeeded.
  EXPECT_EQ(count_of(log.substr(0, second), "SENT"), 3);
  EXPECT_NE(log.find("RCVD    SALES.007 from SALES.DAT  Bytes: 0\n"
                     "                                  **** WARNING **** Error 52 = File not found"),
            std::string::npos)
      << log;
  EXPECT_EQ(count_of(log.substr(second), "SENT"), 0) << log;
  EXPECT_NE(log.find("RCVD    SALES.007 from SALES.DAT  Bytes: 6\n", second), std::string::npos) << log;
  EXPECT_EQ(read_file(home() / "SALES.007"), "sales\n");
}

// The activity's status, whatever order the rows come in: a failure is never hidden by a later
// good row.
struct StatusCase {
  // Becomes part of the test's name in gtest, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<std::string> rows;
  std::string failing_store;  // answers "who" with another word
  // Looked for in three places: the return value, the last line of the activity in the log, and
  // the activity's own last-poll record.
  status_code expected;
  std::string missing_list = "";  // seeded, then taken off file
};

// A case shows as its name in test listings.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ActivityStatusTest : public HubRunTest, public ::testing::WithParamInterface<StatusCase> {};

// Seeded with 0 retries, so there is a single pass and its failures are final.
TEST_P(ActivityStatusTest, IsTheFirstFailureOfTheRows) {
  const StatusCase& c = GetParam();
  seed_night(c.rows, 0, c.missing_list.empty() ? "" : "filelist " + c.missing_list + "\n  file X.DAT - Y\n");
  if (!c.missing_list.empty()) drop_list(c.missing_list);
  hub_files();
  StoreScript script;
  // The id arrives with its zeros, so failing_store has to be written "007" although the rows say
  // "7".
  script.word = [&](const std::string& store) { return store == c.failing_store ? "NOBODYXX" : identity_word(); };
  EXPECT_EQ(run_night(script), c.expected);
  const std::string log = night_log();
  EXPECT_NE(log.find(std::string("End Activity. Status = ") + records::status_text(c.expected) + "\n"),
            std::string::npos)
      << log;
  const std::string lp = last_poll();
  // The newline after the "-" picks the record of the activity itself, not that of the activity
  // with a store.
  EXPECT_NE(lp.find(std::string("lastpoll NIGHT -\n")), std::string::npos);
  const std::string activity = lp.substr(lp.find("lastpoll NIGHT -\n"));
  // The blank after the number keeps a longer number with the same beginning from matching.
  EXPECT_NE(activity.find("result          " + std::to_string(c.expected) + " "), std::string::npos) << activity;
}

// -55 stands for a failed call, -56 for a store that is not on file and -57 for a list that is not
// on file. Each failing case also has a good row, which must not turn the status back to 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, ActivityStatusTest,
    ::testing::Values(StatusCase{"AllGood", {"7 SEND1 RECV1", "12 SEND1 RECV1"}, "", 0},
                      StatusCase{"FirstFailsThenAGoodOne", {"7 SEND1 RECV1", "12 SEND1 RECV1"}, "007", -55},
                      StatusCase{"GoodThenAFailure", {"7 SEND1 RECV1", "12 SEND1 RECV1"}, "012", -55},
                      StatusCase{"StoreNotOnFileThenAGoodOne", {"99 SEND1 RECV1", "12 SEND1 RECV1"}, "", -56},
                      StatusCase{"ListNotOnFileThenAGoodOne", {"7 NOLST RECV1", "12 SEND1 RECV1"}, "", -57, "NOLST"}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

// Both rows name store 7. The failure of the first must not make the hub pass over the second, yet
// it remains the status of the activity.
TEST_F(HubRunTest, AStoreIsServedAgainAfterARowThatFailedOnItsList) {
  seed_night({"7 NOLST RECV1", "7 SEND1 RECV1"}, 0, "filelist NOLST\n  file X.DAT - Y\n");
  drop_list("NOLST");
  hub_files();
  EXPECT_EQ(run_night(), -57);
  const std::string log = night_log();
  EXPECT_NE(log.find("SENT    File list: NOLST\n                                  **** ERROR **** Error 57 = File list not found"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("PRICES.DAT to PRICES.DAT  Bytes: 3000"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "End Event. Status = Successful"), 1);
  const std::vector<std::string> heard = words_heard();
  // In the first call the send list is missing, but the receive list is still worked through,
  // hence "send"; the failed event then closes with "restart". The second call moves three files
  // out and one in and closes with "end_session".
  EXPECT_EQ(heard, (std::vector<std::string>{"who", "send", "restart", "who", "recv", "recv", "recv", "send",
                                             "end_session"}));
}

TEST_F(HubRunTest, ARowWithoutARequiredFlagSendsAllSixWords) {
  // The "-" in place of a send list means that the row only fetches.
  seed_night({"7 - BARE"}, 0, "filelist BARE\n  file SALES.DAT SALES.#\n");
  hub_files();
  std::vector<std::string> send;
  StoreScript script;
  script.message = [&](const std::vector<std::string>& words) {
    if (words[0] == "send") send = words;
  };
  EXPECT_EQ(run_night(script), 0);
  // A row without a flag is sent as "N" and not left out, because the activity and the store id
  // after it are found by their position.
  EXPECT_EQ(send, (std::vector<std::string>{"send", "SALES.DAT", "SALES.007", "N", "NIGHT", "007"}));
}

TEST_F(HubRunTest, AnOptionalRowForgivesOnlyAFileThatIsNotFound) {
  // NOTE.TXT is missing and optional, so the list goes on. A.DAT is optional too, but it fails
  // with -51 and not -52, so the list ends before PRICES.DAT.
  seed_night({"7 OUT -"}, 0, "filelist OUT\n  file NOTE.TXT - N\n  file A.DAT ..\\X.DAT N\n  file PRICES.DAT - Y\n");
  hub_files();
  // The file exists at the hub, so the failure of this row can only come from the name it is to
  // have at the store.
  write_file(home() / "A.DAT", "a\n");
  // The store refuses a name that leaves its folder and leaves its command loop: the list
  // stops there, and nothing is sent to a store that no longer listens.
  EXPECT_EQ(run_night(), -51);
  const std::string log = night_log();
  EXPECT_NE(log.find("SENT    NOTE.TXT to NOTE.TXT  Bytes: 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SENT    A.DAT to ..\\X.DAT  Bytes: 0\n                                  **** ERROR **** Error 51"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("PRICES.DAT"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(peer_dir() / "PRICES.DAT"));
}

TEST_F(HubRunTest, AnAbortDuringATransferEndsTheRunAtOnce) {
  seed_night({"7 SEND1 RECV1", "12 SEND1 RECV1"});
  hub_files();
  // Replaces the 3000 bytes from hub_files() with a file large enough for the keys to arrive while
  // it is still being sent.
  write_file(home() / "PRICES.DAT", std::string(200'000, 'p'));
  // Atomic because the store's side sets it while the condition for the keys reads it.
  std::atomic<bool> receiving{false};
  StoreScript script;
  script.at_call = [&](int) { receiving = true; };
  // 27 is Escape, and the 'y' follows it. Both are held back until the store has been called.
  keys_.type_when([&] { return receiving.load() && peer_port_ && fs::exists(peer_dir()); }, {27, 'y'});
  EXPECT_EQ(run_night(script), -1);
  const std::string log = night_log();
  // One retry is seeded and a second store is waiting, but after an abort there is neither another
  // pass nor another row.
  EXPECT_EQ(count_of(log, "Attempt #"), 1) << log;
  EXPECT_EQ(count_of(log, "Will retry."), 0) << log;
  EXPECT_NE(log.find("End Event. Status = User abort.\n                                  **** ERROR **** Error 1 = User abort"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("End Activity. Status = User abort\n"), std::string::npos) << log;
  const std::vector<std::string> heard = words_heard();
  // After an abort neither closing word goes over the line.
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "end_session"), 0);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "restart"), 0);
}

TEST_F(HubRunTest, AnAbortWhileEndSessionWaitsEndsTheRun) {
  seed_night({"7 SEND1 RECV1", "12 SEND1 RECV1"});
  hub_files();
  StoreScript script;
  // The event of store 007 has exactly four files, so the store falls silent just when
  // "end_session" is due.
  script.files_before_silence = 4;  // three sent to it and one fetched
  // Once the last file of the event is logged, the hub waits for the answer to "end_session".
  keys_.type_when([&] { return read_file(home() / "NIGHT.LOG").find("RCVD") != std::string::npos; }, {27, 'y'});
  EXPECT_EQ(run_night(script), -1);
  const std::string log = night_log();
  // The file that came in before the abort keeps its entry with its full size, although the event
  // ends as aborted.
  EXPECT_NE(log.find("SALES.007 from SALES.DAT  Bytes: 5000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("End Event. Status = User abort.\n"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "Will retry."), 0);
  // The row of store 012 was never begun, so its id is nowhere in the log.
  EXPECT_EQ(log.find("012"), std::string::npos) << log;
  EXPECT_NE(log.find("End Activity. Status = User abort\n"), std::string::npos) << log;
}

TEST_F(HubRunTest, AnActivityNotOnFileLogsNothing) {
  seed_night({"7 SEND1 RECV1"});
  ASSERT_EQ(records::db_open_all(), 0);
  EXPECT_EQ(poll_activity("NOPE"), -54);
  // Starts with the five letters of NIGHT, but a longer name must not be cut down and taken for
  // that activity.
  EXPECT_EQ(poll_activity("NIGHTLY"), -54);
  EXPECT_FALSE(fs::exists(home() / "NIGHT.LOG"));
  // A slot of -1 marks a closed table; poll_activity has to close them on this early way out too.
  for (const auto& f : records::db_files) EXPECT_EQ(f.slot, -1);
}

// Start times, and the wait for one.
TEST(StartTime, ReadsAsapTimesOfDayAndNothingElse) {
  struct Case {
    const char* text;
    int kind;
    const char* time;
  };
  constexpr int asap = start_time_kind::asap, at = start_time_kind::at_time, bad = start_time_kind::invalid;
  // A blank text means ASAP, in any case of letters, and "ASAP!" passes as well while "ASA" does
  // not. An hour of one digit gets a leading zero, so " 9:05" becomes "09:05", but minutes need
  // two digits and seconds are refused.
  const Case cases[] = {{"", asap, ""},          {"     ", asap, ""},    {"ASAP", asap, ""},   {"asap", asap, ""},
                        {"Asap", asap, ""},      {"ASAP!", asap, ""},   {"14:30", at, "14:30"}, {" 9:05", at, "09:05"},
                        {"00:00 ", at, "00:00"}, {"25:00", bad, ""},    {"14:60", bad, ""},   {"noon", bad, ""},
                        {"14:3", bad, ""},       {"14:30:00", bad, ""}, {"ASA", bad, ""}};
  for (const Case& c : cases) {
    const start_time_kind k = read_start_time(c.text);
    EXPECT_EQ(k.kind, c.kind) << '"' << c.text << '"';
    // The time is compared only where the text holds one; for the other kinds only the kind
    // counts.
    if (c.kind == at) {
      EXPECT_EQ(k.time, c.time) << c.text;
    }
  }
}

// The wait on the kit's own clock, which moves 5 seconds at each look.
class StartWaitTest : public kit::testing::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    fs::copy_file(QV_TEST_BINARY_DIR "/data/qvscreen.vvd", dir / "qvscreen.vvd");
    // The current folder belongs to the whole process, so the old one is kept for TearDown to put
    // back before the kit's fixture is taken down.
    was_ = fs::current_path();
    fs::current_path(dir.path());
    // Lets hours pass without real waiting: from 14:31 to 14:30 the next day is 86340 seconds, or
    // 17268 steps of 5.
    clock.set_idle_step(seconds_to_ticks(5));
  }
  void TearDown() override {
    fs::current_path(was_);
    KitTest::TearDown();
  }
  fs::path was_;
};

TEST_F(StartWaitTest, ATimePassedTodayComesTomorrow) {
  clock.set(seconds_to_ticks(14 * 3600 + 31 * 60));
  std::string shown;
  // The screen is caught while the wait is looking for keys, because the window is gone once
  // wait_for_start returns.
  keys.push_probe([&] { shown = screen.text(); });
  EXPECT_EQ(wait_for_start("14:30"), 0);
  EXPECT_EQ(kit::time_now_text("HH:MM"), "14:30");
  EXPECT_NE(shown.find("Waiting to Poll"), std::string::npos) << shown;
  EXPECT_NE(shown.find("14:30"), std::string::npos);
  // The window shows the present time beside the start time, and 14:31 is where the clock was set.
  EXPECT_NE(shown.find("14:31"), std::string::npos);
  kit::screen_refresh();
  EXPECT_EQ(screen.text().find("Waiting to Poll"), std::string::npos);
}

TEST_F(StartWaitTest, EscapeStopsTheWaitAndOtherKeysDoNot) {
  clock.set(seconds_to_ticks(10 * 3600));
  keys.push('x');
  keys.push(27);
  EXPECT_EQ(wait_for_start("11:00"), -1);
  // The 'x' is read and passed over, and the Escape ends the wait within the first minute, far
  // from 11:00.
  EXPECT_EQ(kit::time_now_text("HH:MM"), "10:00");
}

TEST_F(StartWaitTest, AStartTimeThatIsNoTimeEndsAtOnceAndShowsNothing) {
  const int presents = screen.presents();
  const std::uint32_t ticks = clock.ticks();
  // The second character is the letter O and not a zero, so this is no time of day.
  EXPECT_EQ(wait_for_start("1O:30"), -3);
  EXPECT_EQ(clock.ticks(), ticks);
  // Unchanged ticks and an unchanged count of presents show that no wait was begun and no window
  // was drawn.
  EXPECT_EQ(screen.presents(), presents);
}

// The log is opened only after the start time has been read and waited for, so a run that ends
// before that leaves no log file behind.
TEST_F(HubRunTest, TheRunEndsBeforeItsLogWhenTheStartIsNoTimeOrTheWaitIsStopped) {
  seed("activity BAD\n  beg_time 7PM\n  log_name BAD.LOG\n"
       "activity LATE\n  beg_time 23:59\n  log_name LATE.LOG\n");
  ASSERT_EQ(records::db_open_all(), 0);
  EXPECT_EQ(poll_activity("BAD"), -3);
  // The first run has closed the tables on its way out, so they are opened again for the second.
  ASSERT_EQ(records::db_open_all(), 0);
  keys_.type_when({}, {27});
  EXPECT_EQ(poll_activity("LATE"), -1);
  EXPECT_FALSE(fs::exists(home() / "BAD.LOG"));
  EXPECT_FALSE(fs::exists(home() / "LATE.LOG"));
  for (const auto& f : records::db_files) EXPECT_EQ(f.slot, -1);
}

// The name is changed in place and may grow: the last case goes from 25 to 27 characters, and
// nothing is cut off.
TEST(ExpandStoreId, EveryHashBecomesTheStoreId) {
  const std::pair<const char*, const char*> cases[] = {{"SALES.#", "SALES.012"},
                                                       {"#\\#.DAT", "012\\012.DAT"},
                                                       {"##", "012012"},
                                                       {"PRICES.DAT", "PRICES.DAT"},
                                                       {"", ""},
                                                       {"A_LONG_NAME_OF_25_CHARS.#", "A_LONG_NAME_OF_25_CHARS.012"}};
  for (const auto& [from, to] : cases) {
    std::string name = from;
    expand_store_id(name, "012");
    EXPECT_EQ(name, to);
  }
  std::string name = "X#";
  expand_store_id(name, "#1");  // an id holding the mark itself is put in once
  EXPECT_EQ(name, "X#1");
}

}  // namespace
}  // namespace qv::engine::testing
