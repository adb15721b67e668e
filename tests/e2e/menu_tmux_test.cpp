// The interactive hub end to end: quorvane's main menu in a real terminal (tmux at 80x25) in
// the hub folder of the poll world, its stores in store mode over the line simulator, driven by
// keys and read back from the screen, the tables (qvdb), the logs and the line's traffic.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/poll_world.h"
#include "tests/support/terminal_checks.h"
#include "tests/support/tmux_session.h"

namespace qv::e2e {
namespace {

using qv::testing::TmuxSession;
using std::chrono::seconds;

// quorvane's main menu in a terminal, driven by keys and read from its screen.
class HubInTmux : public PollWorld {
 protected:
  void SetUp() override {
    if (!qv::testing::tmux_available()) GTEST_SKIP() << "tmux is not available";
    PollWorld::SetUp();
  }
  void TearDown() override {
    hub_screen_.reset();
    PollWorld::TearDown();
  }

  // A shell line run in a terminal of 80x25 between the shell's markers; returns once the
  // main menu is up.
  void start_screen(const std::string& command) {
    hub_screen_ = std::make_unique<TmuxSession>(qv::testing::shell_around(command));
    EXPECT_TRUE(wait_screen("Quit Quorvane")) << screen();
  }
  std::string screen() const { return hub_screen_->capture(); }
  // Waits until the screen shows `text` (or, with shown false, no longer shows it).
  bool wait_screen(const std::string& text, bool shown = true, seconds limit = seconds(30)) {
    return wait_for([&] { return (screen().find(text) != std::string::npos) == shown; }, limit);
  }
  void keys(const std::string& k) { hub_screen_->keys(k); }
  // Keys, then the screen they lead to.
  bool step(const std::string& k, const std::string& text, bool shown = true) {
    keys(k);
    return wait_screen(text, shown);
  }
  // From the menu: Run an activity, NIGHT, confirmed.
  void start_night() {
    ASSERT_TRUE(step("r", "Activity id:")) << screen();
    ASSERT_TRUE(step("NIGHT Enter Enter", "Start polling now")) << screen();
    keys("Y Enter");
  }
  // Escape on the main menu, then Y; what the shell's screen then shows.
  std::string quit_hub() {
    EXPECT_TRUE(step("Escape", "Do you wish to quit Quorvane")) << screen();
    EXPECT_TRUE(step("y", qv::testing::shell_done)) << screen();
    return screen();
  }

  std::unique_ptr<TmuxSession> hub_screen_;
};

// The hub folder of the poll world with its stores' line; the hub's quorvane in the terminal.
class MenuInTmux : public HubInTmux {
 protected:
  void SetUp() override {
    HubInTmux::SetUp();
    if (IsSkipped()) return;
    build_world();
    for (const char* name : {"qvhelp.txt", "qv.chc"}) fs::copy_file(binary_dir + "/data/" + name, hub() / name);
    start_line();
  }

  void start_hub() {
    const std::string line = (scratch_ / "line").string();
    start_screen("cd " + hub().string() + " && QV_COM1=" + line + "/hub1 QV_COM2=" + line +
                 "/hub2 TERM=xterm-256color " + quorvane_path);
  }

  // Leaves the menu: quorvane ends with 0, having printed nothing, and the terminal is the
  // shell's again, in line mode with echo.
  void quit_quietly() {
    const std::string after = quit_hub();
    const std::string before_mark = qv::testing::shell_before;
    const std::size_t before = after.find(before_mark), exit_line = after.find("EXIT=0");
    ASSERT_NE(before, std::string::npos) << after;
    ASSERT_NE(exit_line, std::string::npos) << after;
    const std::string between = after.substr(before + before_mark.size(), exit_line - before - before_mark.size());
    EXPECT_EQ(between.find_first_not_of(" \n"), std::string::npos) << "printed: [" << between << "]";
    qv::testing::expect_shell_back(*hub_screen_, "Quit Quorvane");
  }

  // A number the hub's file form shows after `label`, or -1.
  static long shown_number(const std::string& screen, const std::string& label) {
    const std::size_t at = screen.find(label);
    if (at == std::string::npos) return -1;
    return std::strtol(screen.c_str() + at + label.size(), nullptr, 10);
  }
  // Part of a file of `length` bytes moved, and not all of it.
  bool midway(long length) const {
    const std::string now = screen();
    const long moved = shown_number(now, "Moved:");
    return shown_number(now, "Length:") == length && moved > 0 && moved < length;
  }

  // What the hub's end of the first cable sent, from `offset` of the traffic log on.
  std::string hub_sent(std::size_t offset) const {
    const std::string log = file_text(scratch_ / "traffic.log");
    std::string sent;
    std::size_t at = std::min(offset, log.size());
    while (at < log.size()) {
      std::size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      const std::string entry = log.substr(at, end - at);
      const std::string mark = " hub1 sent ";
      if (const std::size_t m = entry.find(mark); m != std::string::npos) sent += entry.substr(m + mark.size());
      at = end + 1;
    }
    return sent;
  }
};

TEST_F(MenuInTmux, AStoreAddedOnTheStoreFormIsOnFile) {
  start_hub();
  ASSERT_TRUE(step("s", "Store id:")) << screen();
  ASSERT_TRUE(step("9 Enter", "009")) << screen();
  ASSERT_TRUE(step("'Dock Road' F10", "Dock Road", false)) << screen();  // saved: the form is empty again
  ASSERT_TRUE(step("Escape", "Store id:", false)) << screen();
  quit_quietly();
  const std::string stores = dump("stores");
  EXPECT_NE(stores.find("store 009\n  name            Dock Road\n"), std::string::npos) << stores;
}

TEST_F(MenuInTmux, NightRunFromTheMenuThenAnAbortedSecondRun) {
  Program& s007 = start_store("007");
  Program& s012 = start_store("012");
  start_hub();

  // The first run: both stores served.
  ASSERT_NO_FATAL_FAILURE(start_night());
  EXPECT_EQ(s007.wait(seconds(120)), 0) << s007.err();
  EXPECT_EQ(s012.wait(seconds(120)), 0) << s012.err();
  ASSERT_TRUE(wait_screen("Quit Quorvane")) << screen();
  ASSERT_TRUE(wait_screen("Start polling now", false)) << screen();

  // F6 on the activity: how its run went.
  ASSERT_TRUE(step("a", "Activity id:")) << screen();
  ASSERT_TRUE(step("NIGHT Enter F6", "Last Run")) << screen();
  const std::string last_run = screen();
  EXPECT_NE(last_run.find("Successful"), std::string::npos) << last_run;
  EXPECT_NE(last_run.find("Files sent:     6 "), std::string::npos) << last_run;
  EXPECT_NE(last_run.find("Files received: 2 "), std::string::npos) << last_run;
  ASSERT_TRUE(step("Enter", "Last Run", false)) << screen();
  ASSERT_TRUE(step("Escape", "Quit Quorvane")) << screen();

  const std::size_t first_run_traffic = file_text(scratch_ / "traffic.log").size();
  const std::size_t first_run_log = file_text(hub() / "NIGHT.LOG").size();
  EXPECT_NE(hub_sent(0).find("end_session"), std::string::npos) << "the first run ended its sessions";

  // The second run moves new, larger prices; the operator stops it in the middle of them.
  write_file(hub() / "PRICES.DAT", random_bytes(600000, 2));
  Program& again = start_store("007");
  ASSERT_NO_FATAL_FAILURE(start_night());
  ASSERT_TRUE(wait_for([&] { return midway(600000); }, seconds(60))) << screen();
  // The prompt answers no by itself after a second or two: on a slow machine the y may come
  // too late, and the transfer goes on; then Escape again.
  bool stopped = false;
  for (int attempt = 0; attempt < 3 && !stopped; ++attempt) {
    keys("Escape");
    if (!wait_screen("Abort (y/n)?")) continue;
    keys("y");
    stopped = wait_screen("Quit Quorvane", true, seconds(10));
  }
  ASSERT_TRUE(stopped) << screen();
  ASSERT_TRUE(wait_screen("Abort (y/n)?", false)) << screen();
  EXPECT_TRUE(again.running()) << "the store was not told the session ended";
  quit_quietly();

  const std::string second_log = file_text(hub() / "NIGHT.LOG").substr(first_run_log);
  EXPECT_NE(second_log.find("User abort"), std::string::npos) << second_log;
  EXPECT_EQ(second_log.find("Will retry."), std::string::npos) << second_log;
  EXPECT_EQ(hub_sent(first_run_traffic).find("end_session"), std::string::npos);
  const auto lp = last_poll();
  ASSERT_TRUE(lp.count("NIGHT -"));
  EXPECT_EQ(lp.at("NIGHT -").at("result"), "-1 User abort");
  EXPECT_NE(file_text(store("007") / "PRICES.DAT").size(), 600000u) << "the old prices stay at the store";
}

TEST_F(MenuInTmux, EscapeThenYesOnTheMainMenuEndsQuietly) {
  start_hub();
  ASSERT_TRUE(step("Escape", "Do you wish to quit Quorvane")) << screen();
  ASSERT_TRUE(step("n", "Do you wish to quit Quorvane", false)) << screen();
  EXPECT_NE(screen().find("Quit Quorvane"), std::string::npos);
  quit_quietly();
}

using MenuWithoutTerminal = PollWorld;

TEST_F(MenuWithoutTerminal, SaysSoAndEndsWithOne) {
  build_world();
  Program hub_menu(quorvane_path, {}, hub(), {}, scratch_ / "menu");  // no terminal: files and /dev/null
  EXPECT_EQ(hub_menu.wait(seconds(30)), 1);
  EXPECT_NE(hub_menu.err().find("quorvane: the main menu needs a terminal"), std::string::npos) << hub_menu.err();
  EXPECT_EQ(hub_menu.out(), "");
}

// The processes whose folder or command line lies in `folder`.
std::vector<std::string> processes_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    const std::string cwd = fs::read_symlink(e.path() / "cwd", ec).string();
    std::string cmdline = file_text(e.path() / "cmdline");
    for (char& c : cmdline)
      if (c == '\0') c = ' ';
    if (cwd.rfind(folder.string(), 0) == 0 || cmdline.find(folder.string()) != std::string::npos)
      found.push_back(pid + " " + cmdline);
  }
  return found;
}

// The README's first command: the menu at a demo hub whose store answers every call, and
// nothing left running once the menu is left.
using HubDemo = HubInTmux;

TEST_F(HubDemo, TheStoreAnswersEachRunAndEverythingEndsWithTheMenu) {
  start_screen("TERM=xterm-256color " + binary_dir + "/tools/demo/qv_hubdemo --keep");
  for (int run = 0; run < 2; ++run) {
    ASSERT_NO_FATAL_FAILURE(start_night());
    ASSERT_TRUE(wait_screen("Stores:")) << screen();  // the run's form, over the hidden menu
    ASSERT_TRUE(wait_screen("Quit Quorvane", true, seconds(60))) << screen();
    ASSERT_TRUE(wait_screen("Stores:", false)) << screen();
  }
  const std::string after = quit_hub();
  EXPECT_NE(after.find("EXIT=0"), std::string::npos) << after;
  const std::string mark = "The folders are in ";
  const std::size_t at = after.find(mark);
  ASSERT_NE(at, std::string::npos) << after;
  const fs::path work = after.substr(at + mark.size(), after.find('\n', at) - at - mark.size());
  EXPECT_EQ(processes_in(work), std::vector<std::string>{});
  const std::string log = file_text(work / "hub" / "NIGHT.LOG");
  std::size_t successes = 0;
  for (auto p = log.find("End Activity. Status = Successful"); p != std::string::npos;
       p = log.find("End Activity. Status = Successful", p + 1))
    ++successes;
  EXPECT_EQ(successes, 2u) << log;
  fs::remove_all(work);
}

}  // namespace
}  // namespace qv::e2e
