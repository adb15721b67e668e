// The poll end to end: one test per case, each with its own world (poll_world.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "records/db_tables.h"
#include "records/table_operations.h"
#include "tests/e2e/poll_world.h"

namespace qv::e2e {
namespace {

using std::chrono::seconds;

class Poll : public PollWorld {
 protected:
  // What a successful NIGHT leaves: the exit lines, the logs, the files and the records.
  void expect_success_everywhere(const HubRun& run, Program& s007, Program& s012) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, exit_line(0, "Successful"));
    EXPECT_EQ(s007.wait(seconds(30)), 0) << s007.err();
    EXPECT_EQ(s012.wait(seconds(30)), 0) << s012.err();
    EXPECT_EQ(s007.out(), exit_line(0, "Successful"));
    EXPECT_EQ(s012.out(), exit_line(0, "Successful"));
    expect_golden(masked_log(store("007") / "STORE.LOG"), "store007_success.log");
    expect_golden(masked_log(store("012") / "STORE.LOG"), "store012_success.log");
    for (const std::string id : {"007", "012"}) {
      expect_copy(hub() / "PRICES.DAT", store(id) / "PRICES.DAT");
      expect_copy(hub() / ("MSG." + id), store(id) / "MSG.TXT");
      expect_copy(store(id) / "SALES.DAT", hub() / ("SALES." + id));
      EXPECT_FALSE(fs::exists(store(id) / "NOTE.TXT"));
    }
  }

  // The same bytes, and the source's time stamp to the even second.
  void expect_copy(const fs::path& from, const fs::path& to) {
    EXPECT_EQ(file_text(to), file_text(from)) << to;
    EXPECT_EQ(mtime(to), mtime(from) & ~std::int64_t{1}) << to;
  }

  // The five records of NIGHT, with the statuses and counts of a run in which every store got
  // its files; the activity's counts are the stores' summed.
  void expect_night_records(const std::string& status) {
    const auto lp = last_poll();
    std::set<std::string> keys;
    for (const auto& [k, v] : lp) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"NIGHT -", "NIGHT 007", "NIGHT 012", "- 007", "- 012"}));
    const std::map<std::string, std::size_t> received = {{"007", 6000}, {"012", 7000}};
    const std::map<std::string, std::size_t> message = {{"007", 36}, {"012", 41}};
    long files_sent = 0, bytes_sent = 0, files_received = 0, bytes_received = 0;
    for (const std::string id : {"007", "012"}) {
      for (const std::string& key : {"NIGHT " + id, "- " + id}) {
        ASSERT_TRUE(lp.count(key)) << key;
        const auto& r = lp.at(key);
        EXPECT_EQ(r.at("result"), status) << key;
        EXPECT_EQ(r.at("activity_id"), "NIGHT") << key;
        EXPECT_EQ(r.at("files_sent"), "3") << key;  // the missing optional NOTE.TXT counts as moved
        EXPECT_EQ(r.at("bytes_sent"), std::to_string(prices_size + message.at(id))) << key;
        EXPECT_EQ(r.at("files_received"), "1") << key;
        EXPECT_EQ(r.at("bytes_received"), std::to_string(received.at(id))) << key;
      }
      files_sent += 3;
      bytes_sent += static_cast<long>(prices_size + message.at(id));
      files_received += 1;
      bytes_received += static_cast<long>(received.at(id));
    }
    const auto& night = lp.at("NIGHT -");
    EXPECT_EQ(night.at("result"), status);
    EXPECT_EQ(night.at("files_sent"), std::to_string(files_sent));
    EXPECT_EQ(night.at("bytes_sent"), std::to_string(bytes_sent));
    EXPECT_EQ(night.at("files_received"), std::to_string(files_received));
    EXPECT_EQ(night.at("bytes_received"), std::to_string(bytes_received));
    for (const auto& [key, r] : lp) {
      EXPECT_EQ(r.at("start_date"), today_number()) << key;
      EXPECT_EQ(r.at("end_date"), today_number()) << key;
      EXPECT_LE(r.at("start_time"), r.at("end_time")) << key;
    }
  }

  static std::set<std::string> names(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }
};

// What a run of NIGHT writes, and nothing else: the log, the fetched files, the last-poll
// table at the hub; the sent files and the store-mode log at the stores.
const std::set<std::string> night_writes = {
    "hub/NIGHT.LOG",      "hub/SALES.007",  "hub/SALES.012",   "hub/QVLASTPL.DAT", "hub/QVLASTPL.IDX",
    "s007/PRICES.DAT",    "s007/MSG.TXT",   "s007/STORE.LOG",  "s012/PRICES.DAT",  "s012/MSG.TXT",
    "s012/STORE.LOG"};

TEST_F(Poll, Success) {
  build_world();
  start_line();
  Program& s007 = start_store("007");
  Program& s012 = start_store("012");
  const Snapshot before = snapshot();
  const HubRun run = run_hub({"NIGHT"});
  expect_success_everywhere(run, s007, s012);
  expect_golden(masked_log(hub() / "NIGHT.LOG"), "night_success.log");
  EXPECT_EQ(names(changed(before, snapshot())), night_writes);
  expect_night_records("0 Successful");
}

TEST_F(Poll, RerunMovesNothingAndUpdatesTheRecords) {
  build_world();
  start_line();
  {
    Program& s007 = start_store("007");
    Program& s012 = start_store("012");
    expect_success_everywhere(run_hub({"NIGHT"}), s007, s012);
  }
  const auto first = last_poll();
  const std::string first_log = file_text(hub() / "NIGHT.LOG");
  const Snapshot before = snapshot();
  Program& s007 = start_store("007");
  Program& s012 = start_store("012");
  const HubRun run = run_hub({"NIGHT"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, exit_line(0, "Successful"));
  EXPECT_EQ(s007.wait(seconds(30)), 0);
  EXPECT_EQ(s012.wait(seconds(30)), 0);
  // The second run's entries follow the first's in the same log.
  const std::string log = masked_log(hub() / "NIGHT.LOG");
  const std::string first_masked = log.substr(0, first_log.size());
  expect_golden(log.substr(first_masked.size()), "night_rerun.log");
  // Only the logs and the records change; every file is left as it was. The records are
  // rewritten where they are: the data file keeps its size and the index is untouched.
  const Snapshot after = snapshot();
  EXPECT_EQ(names(changed(before, after)),
            (std::set<std::string>{"hub/NIGHT.LOG", "hub/QVLASTPL.DAT", "s007/STORE.LOG", "s012/STORE.LOG"}));
  EXPECT_EQ(after.at("hub/QVLASTPL.DAT").size, before.at("hub/QVLASTPL.DAT").size);
  const auto second = last_poll();
  ASSERT_EQ(second.size(), 5u);
  for (const auto& [key, r] : second) {
    ASSERT_TRUE(first.count(key)) << key;
    EXPECT_GE(r.at("start_time"), first.at(key).at("end_time")) << key;
    EXPECT_EQ(r.at("result"), "0 Successful") << key;
  }
  EXPECT_EQ(second.at("NIGHT 007").at("bytes_sent"), "0");
  EXPECT_EQ(second.at("NIGHT -").at("bytes_received"), "0");
}

TEST_F(Poll, AStoreWithoutItsSalesFileFailsTheRunButNotTheOtherStore) {
  build_world();
  fs::remove(store("007") / "SALES.DAT");
  start_line();
  Program& s007 = start_store("007");
  Program& s012 = start_store("012");
  const HubRun run = run_hub({"NIGHT"});
  EXPECT_EQ(run.exit_code, 52) << run.err;
  EXPECT_EQ(run.out, exit_line(52, "File not found"));
  expect_golden(masked_log(hub() / "NIGHT.LOG"), "night_no_sales.log");
  EXPECT_EQ(s012.wait(seconds(30)), 0);
  // 007 missed a required file: the hub's restart left it waiting for the next call.
  EXPECT_TRUE(s007.running());
  expect_golden(masked_log(store("007") / "STORE.LOG"), "store007_no_sales.log");
  const auto lp = last_poll();
  EXPECT_EQ(lp.at("NIGHT 007").at("result"), "-52 File not found");
  EXPECT_EQ(lp.at("NIGHT 012").at("result"), "0 Successful");
  EXPECT_EQ(lp.at("NIGHT -").at("result"), "-52 File not found");
}

TEST_F(Poll, ARowWithoutItsSendListThenAGoodRowOfTheSameStore) {
  build_world(std::string(cable_seed) +
              "filelist NOLST\n  file X.DAT - Y\n"
              "activity MISS\n  beg_time ASAP\n  log_name MISS.LOG\n  timeout 5\n  retries 0\n"
              "  event 007 NOLST -\n  event 007 SEND1 RECV1\n");
  // qvdb seeds only rows whose lists are on file: the list goes again.
  records::set_db_folder(hub());
  ASSERT_EQ(records::db_init(), 0);
  ASSERT_EQ(records::db_open(records::QVFLISTS), 0);
  ASSERT_EQ(records::db_find("NOLST", records::QVFLISTS), 0);
  ASSERT_EQ(records::db_delete(records::QVFLISTS), 0);
  records::db_shutdown();
  start_line();
  Program& s007 = start_store("007");
  const HubRun run = run_hub({"miss"});
  EXPECT_EQ(run.exit_code, 57) << run.err;
  EXPECT_EQ(run.out, exit_line(57, "File list not found"));
  expect_golden(masked_log(hub() / "MISS.LOG"), "miss.log");
  // After the failed row the store went back to waiting, and the next row was served.
  EXPECT_EQ(s007.wait(seconds(30)), 0);
  expect_copy(hub() / "PRICES.DAT", store("007") / "PRICES.DAT");
  expect_copy(store("007") / "SALES.DAT", hub() / "SALES.007");
}

TEST_F(Poll, NobodyAnswers) {
  build_world();
  start_line();
  const HubRun run = run_hub({"NIGHT"});
  EXPECT_EQ(run.exit_code, 55) << run.err;
  EXPECT_EQ(run.out, exit_line(55, "Call failed"));
  expect_golden(masked_log(hub() / "NIGHT.LOG"), "night_nobody.log");
}

TEST_F(Poll, AnActivityNotOnFileEndsWith54AndNoLog) {
  build_world();
  start_line();
  const Snapshot before = snapshot();
  for (const std::string id : {"NOPE", "NIGHTLY"}) {
    const HubRun run = run_hub({id});
    EXPECT_EQ(run.exit_code, 54) << id << run.err;
    EXPECT_EQ(run.out, exit_line(54, "Activity not found"));
  }
  EXPECT_EQ(changed(before, snapshot()), std::vector<std::string>{});
}

TEST_F(Poll, RebuildAfterTheRunsKeepsEveryRecord) {
  build_world();
  start_line();
  Program& s007 = start_store("007");
  Program& s012 = start_store("012");
  expect_success_everywhere(run_hub({"NIGHT"}), s007, s012);
  std::map<std::string, std::string> tables;
  for (const std::string t : {"stores", "filelists", "activities", "lastpoll"}) tables[t] = dump(t);
  const HubRun run = run_hub({"/r"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  for (const auto& [t, before] : tables) EXPECT_EQ(dump(t), before) << t;
  for (const char* rnd : {"QVSTORES.RND", "QVFLISTS.RND", "QVACTIVS.RND", "QVLASTPL.RND"})
    EXPECT_FALSE(fs::exists(hub() / rnd));
}

TEST_F(Poll, AFailedRebuildEndsWith53AndKeepsTheRecords) {
  build_world();
  const std::string stores = dump("stores");
  // A save file beside a table with records is never overwritten: that table is refused.
  write_file(hub() / "QVSTORES.RND", "left from an earlier rebuild");
  const HubRun run = run_hub({"-R", "ignored"});
  EXPECT_EQ(run.exit_code, 53) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dump("stores"), stores);
  EXPECT_EQ(file_text(hub() / "QVSTORES.RND"), "left from an earlier rebuild");
}

TEST_F(Poll, AStoreWithoutItsPortEndsWith34) {
  build_world();
  Program& s007 = start_store("007", (scratch_ / "no-such-port").string());
  EXPECT_EQ(s007.wait(seconds(30)), 34);
  EXPECT_EQ(s007.out(), exit_line(34, "Invalid serial board number"));
  EXPECT_FALSE(fs::exists(store("007") / "STORE.LOG"));
}

TEST_F(Poll, TablesThatCannotBeOpenedEndWith53AndNoExitLine) {
  build_world();
  fs::remove(hub() / "QVSTORES.IDX");
  const HubRun run = run_hub({"NIGHT"});
  EXPECT_EQ(run.exit_code, 53);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("QVSTORES"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(hub() / "NIGHT.LOG"));
}

TEST_F(Poll, WithoutTheScreenLibraryItEndsWith1AndSaysWhy) {
  build_world();
  fs::remove(hub() / "qvscreen.vvd");
  const HubRun run = run_hub({"NIGHT"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("qvscreen.vvd"), std::string::npos) << run.err;
}

TEST_F(Poll, HelpPrintsTheUsage) {
  build_world();
  const HubRun run = run_hub({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind("usage: quorvane", 0), 0u) << run.out;
}

TEST_F(Poll, ModemsDialAnswerHangUpAndAPassRepairsALostCarrier) {
  build_world(
      "store 007\n  port COM1\n  connect N\n  mod_phone 5551007\n"
      "filelist SEND1\n  file PRICES.DAT - Y\n  file MSG.# MSG.TXT Y\n"
      "filelist RECV1\n  file SALES.DAT SALES.# Y\n"
      "activity NIGHT\n  beg_time ASAP\n  log_name NIGHT.LOG\n  timeout 10\n  retries 1\n"
      "  event 007 SEND1 RECV1\n",
      {"port=COM1", "connect=N"});
  // The carrier goes once, in the middle of PRICES.DAT.
  start_line({"--cut-after", "8000"}, {"--modem", "hub1", "--modem", "s007=5551007"});
  Program& s007 = start_store("007");
  const HubRun run = run_hub({"NIGHT"}, seconds(180));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, exit_line(0, "Successful"));
  EXPECT_EQ(s007.wait(seconds(60)), 0);
  const std::string log = file_text(hub() / "NIGHT.LOG");
  EXPECT_NE(log.find("Attempt # 2"), std::string::npos) << log;
  EXPECT_NE(log.find("**** WARNING ****"), std::string::npos) << log;
  EXPECT_NE(log.find("End Event. Status = Successful"), std::string::npos) << log;
  expect_copy(hub() / "PRICES.DAT", store("007") / "PRICES.DAT");
  expect_copy(store("007") / "SALES.DAT", hub() / "SALES.007");
  line_->stop();
  const std::string traffic = file_text(scratch_ / "traffic.log");
  for (const char* command : {"ATZ", "ATDT5551007", "+++", "ATH0", "ATS0=1"})
    EXPECT_NE(traffic.find(command), std::string::npos) << command;
  EXPECT_NE(traffic.find("carrier lost"), std::string::npos);
}

// At this rate and seed a transfer fails on the first pass and the second repairs it; whatever
// the timing does to the bytes, the run may fail but never passes a wrong file off as moved.
TEST_F(Poll, SeededNoiseNeverEndsInSuccessWithAWrongFile) {
  build_world();
  start_line({"--flip", "0.0005", "--seed", "5"});
  Program& s007 = start_store("007");
  Program& s012 = start_store("012");
  const HubRun run = run_hub({"NIGHT"}, seconds(240));
  ASSERT_NE(run.exit_code, -1) << "the hub did not end";
  const std::string log = file_text(hub() / "NIGHT.LOG");
  if (run.exit_code == 0) {
    EXPECT_EQ(run.out, exit_line(0, "Successful")) << log;
    for (const std::string id : {"007", "012"}) {
      EXPECT_EQ(file_text(store(id) / "PRICES.DAT"), file_text(hub() / "PRICES.DAT")) << id;
      EXPECT_EQ(file_text(hub() / ("SALES." + id)), file_text(store(id) / "SALES.DAT")) << id;
    }
  } else {
    EXPECT_NE(log.find("**** ERROR ****"), std::string::npos) << log;
  }
  // A file either came whole or was not taken at all.
  for (const std::string id : {"007", "012"}) {
    if (fs::exists(store(id) / "PRICES.DAT")) {
      EXPECT_EQ(file_text(store(id) / "PRICES.DAT"), file_text(hub() / "PRICES.DAT")) << id;
    }
    if (fs::exists(hub() / ("SALES." + id))) {
      EXPECT_EQ(file_text(hub() / ("SALES." + id)), file_text(store(id) / "SALES.DAT")) << id;
    }
  }
  s007.stop();
  s012.stop();
}

}  // namespace
}  // namespace qv::e2e
