// The pop-up: opened with its hot key over the top ten rows, driven by keys as an operator
// types them, and closed with the screen as it was; its menus, the file and time entries,
// the alarm editor, the status row and the Macros dialogs.
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "tests/tw/tw_fixture.h"
#include "tw/popup_texts.h"

namespace qv::tw {
namespace {

using testing::TwTest;
using Bytes = std::vector<std::uint8_t>;

const Bytes popup_hot_key = {0x1D, 0x2A, 0x44, 0xC4, 0xAA, 0x9D};
const Bytes alt_m = {0x38, 0x32, 0xB2, 0xB8}, alt_n = {0x38, 0x31, 0xB1, 0xB8};
constexpr std::uint16_t left = 0x4B00, right = 0x4D00, down = 0x5000, del = 0x5300, esc = 0x011B, backspace = 0x0E08;

class PopupTest : public TwTest {
 protected:
  explicit PopupTest(pc::MachineConfig c = {}) : TwTest(std::move(c)) {
    put_file("DAILY.KEY", words({0x1E61}));
    tw("-q -i");
  }
  Mode mode() { return copy().get(at::mode); }
  // Opens the pop-up, which takes the keys queued until it closes; with `all_keys` every one.
  void pop_up(bool all_keys = true) {
    m().keyboard().send(popup_hot_key);
    m().tick(1);
    if (all_keys) {
      EXPECT_TRUE(input_.done()) << "the pop-up closed before its keys were used";
    }
  }
  // What window row r shows (screen row r + 1, inside the frame), trailing blanks dropped.
  std::string window_row(int r) {
    std::string s = screen_row(r + 1).substr(1, 78);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

 public:  // chained from the tests
  // Queues keys as an operator types them: each once the one before has been read.
  PopupTest& key(std::uint16_t k, int n = 1) {
    for (int i = 0; i < n; ++i) input_.when(ring_empty(), [k](Machine& mm) { mm.type_key(k); });
    return *this;
  }
  PopupTest& type(const std::string& s) {
    for (char c : s) input_.when(ring_empty(), [c](Machine& mm) { mm.type_char(c); });
    return *this;
  }
  // Notes what window row r shows once the keys before have been read.
  PopupTest& look(int r, std::string& into) {
    input_.when(ring_empty(), [this, r, &into](Machine&) { into = window_row(r); });
    return *this;
  }
  // Runs `fn` once the keys before have been read.
  PopupTest& then(std::function<void()> fn) {
    input_.when(ring_empty(), [fn](Machine&) { fn(); });
    return *this;
  }
  // Notes the error row once an error text stands there.
  PopupTest& look_error(std::string& into) {
    input_.when([this](Machine&) { return !window_row(5).empty(); }, [this, &into](Machine&) { into = window_row(5); });
    return *this;
  }

 protected:
  std::function<bool(Machine&)> ring_empty() {
    return [](Machine& mm) { return mm.bios_keyboard().ring_count() == 0; };
  }
  std::uint16_t video_seg() { return m().video().mode() == 7 ? 0xB000 : 0xB800; }
  std::uint8_t attr_at(int row, int col) { return mem().read8(linear(video_seg(), static_cast<std::uint16_t>((row * 80 + col) * 2 + 1))); }
  Bytes page() {
    Bytes b(4000);
    mem().read_block(linear(video_seg(), 0), b);
    return b;
  }
  std::uint16_t cursor() { return m().call(0x10, regs(0x0300)).dx; }
};

// Opened on a colour and on a monochrome screen, and closed: every cell and the cursor as
// they were.
class PopupScreenTest : public PopupTest, public ::testing::WithParamInterface<bool> {
 protected:
  static pc::MachineConfig config() {
    pc::MachineConfig c;
    c.mono_adapter = GetParam();
    return c;
  }
  PopupScreenTest() : PopupTest(config()) {}
};

TEST_P(PopupScreenTest, OpeningAndClosingLeavesTheScreenAndTheCursorAsTheyWere) {
  for (std::uint16_t i = 0; i < 2000; ++i)
    mem().write16(linear(video_seg(), static_cast<std::uint16_t>(i * 2)), static_cast<std::uint16_t>(((i % 7) + 1) << 8 | ('A' + i % 26)));
  m().call(0x10, regs(0x0200, 0, 0, 0x0C22));
  const Bytes before = page();
  const std::uint16_t cursor_before = cursor();
  std::uint8_t corner = 0, frame_attr = 0, status_attr = 0;
  std::string status;
  then([&] {
    corner = static_cast<std::uint8_t>(screen_row(0)[0]);
    frame_attr = attr_at(0, 0);
    status_attr = attr_at(8, 1);
    status = screen_row(8);
  });
  key(esc);
  pop_up();
  EXPECT_EQ(corner, 0xC9);
  EXPECT_EQ(frame_attr, GetParam() ? 0x07 : 0x1F);
  EXPECT_EQ(status_attr, GetParam() ? 0x70 : 0x71);
  EXPECT_EQ(status.substr(1, 51), "Tapwright  Keystroke Recorder and Macro Player 1.00");
  EXPECT_EQ(page(), before);
  EXPECT_EQ(cursor(), cursor_before);
  EXPECT_EQ(mode(), Mode::NONE);
}

INSTANTIATE_TEST_SUITE_P(ColourAndMono, PopupScreenTest, ::testing::Values(false, true));

TEST_F(PopupTest, TheHotKeyOpensNothingWithoutThePopUpCode) {
  tw("-u");
  tw("-q");
  m().keyboard().send(popup_hot_key);
  m().tick(1);
  EXPECT_EQ(mode(), Mode::NONE);
  EXPECT_EQ(copy().get(at::pop_flag), 0);
}

TEST_F(PopupTest, MenusWrapRoundAndHotLettersChoose) {
  std::string help_after_left, help_after_right, clock_row, macro_row;
  std::uint8_t clock_on = 0;
  key(left).look(1, help_after_left);
  key(right).look(1, help_after_right);
  type("c").look(0, clock_row).type("o");
  then([&] { clock_on = copy().get(at::clock_flag); });
  type("cf");
  type("m").look(0, macro_row).key(esc);
  type("h3").key(esc);
  pop_up();
  EXPECT_EQ(help_after_left, "Exit Tapwright");
  EXPECT_EQ(help_after_right, "Record keystrokes to a keyfile");
  EXPECT_EQ(clock_row, "On  Off");
  EXPECT_EQ(clock_on, 1);
  EXPECT_EQ(copy().get(at::clock_flag), 0);
  EXPECT_EQ(macro_row, "Record  Load  Save");
  EXPECT_EQ(copy().get(at::hot_key_set), 3);
  EXPECT_EQ(copy().get(at::hot_key_popup), 0x11);
  EXPECT_EQ(copy().get(at::hot_key_macro), 0x10);
}

TEST_F(PopupTest, TheFileEntryHoldsFiftyCharactersAndForcesTheExtension) {
  const std::string fifty(50, 'a');
  std::string full, overwritten, edge;
  type("p").type(fifty + "b");
  then([&] { full = copy().text(at::filename); });
  key(left, 2).type("z");
  then([&] { overwritten = copy().text(at::filename); });
  key(backspace, 60).type("ab").key(del).key(left, 2).key(backspace);  // nothing at either end
  then([&] { edge = copy().text(at::filename); });
  key(del, 2).type("daily.txt\r");
  pop_up();
  EXPECT_EQ(full, fifty);
  EXPECT_EQ(overwritten, std::string(48, 'a') + "za");
  EXPECT_EQ(edge, "ab");
  EXPECT_EQ(mode(), Mode::PLAY);  // looked up, and played, as daily.KEY
  EXPECT_EQ(copy().text(at::filename), "daily.KEY");
  EXPECT_EQ(copy().get(at::timer_direction), 2);
}

TEST_F(PopupTest, AFileThatCannotBeOpenedShowsItsErrorAndIsEditedAgain) {
  std::string error;
  type("p").type("absent\r").look_error(error);
  type("\r");  // Enter takes the error away; the name is edited again from its start
  key(del, 12).type("daily\r");
  pop_up();
  EXPECT_EQ(error, "File not found");
  EXPECT_EQ(copy().text(at::filename), "daily.KEY");
}

TEST_F(PopupTest, TheTimeEntryTakesFiveCharactersOfHHMM) {
  struct Case {
    const char* typed;
    bool valid;
  };
  for (const Case& c : {Case{"9:30", false}, Case{"25:00", false}, Case{"0a:30", false}, Case{"00:00", true}}) {
    SCOPED_TRACE(c.typed);
    tw("-q -ad 1");
    tw("-q -aa 07:30 daily");
    std::string shown, error;
    type("a\r").look(0, shown);  // Enter edits the first slot, from its time
    key(del, 5).type(std::string(c.typed) + "\r");
    if (c.valid) {
      type("\r\r");  // the mode as it is, the file as it is
    } else {
      look_error(error);
      key(esc);  // left for the time entry, which it leaves
    }
    key(esc).key(esc);
    pop_up();
    EXPECT_NE(shown.find("Slot \xB3 Time  \xB3 Mode \xB3 File"), std::string::npos);
    EXPECT_EQ(copy().get(TwData::alarm_time(0)), c.valid ? 0 : 450);
    EXPECT_EQ(error, c.valid ? "" : "Invalid time, must be in HH:MM format");
  }
}

TEST_F(PopupTest, TheAlarmEditorDeletesWithDelAndStepsBackWithEsc) {
  tw("-q -aa 07:30 daily");
  std::string line1, line2_time;
  std::uint16_t stored = 0;
  std::uint8_t armed = 9;
  type("a").key(del);
  look(2, line1);
  key(down).type("\r").key(del, 5).type("12:30\r").key(esc);  // from the mode back to the time
  then([&] {
    stored = copy().get(TwData::alarm_time(1));
    armed = copy().get(TwData::alarm_active(1));
  });
  key(esc).look(3, line2_time);  // back in the list: the slot stays free
  key(down).type("\r\r \r").type("daily\r");  // the third slot: time as shown, T, the file
  key(esc).key(esc);
  pop_up();
  EXPECT_EQ(line1, " 01  \xB3");
  EXPECT_EQ(copy().get(TwData::alarm_active(0)), alarm::free);
  EXPECT_EQ(stored, 750);
  EXPECT_EQ(armed, alarm::free);
  EXPECT_EQ(line2_time, " 02  \xB3");
  EXPECT_EQ(copy().get(TwData::alarm_active(2)), alarm::armed);
  EXPECT_EQ(copy().get(TwData::alarm_time_keys(2)), 1);
  EXPECT_EQ(copy().text(TwData::alarm_file(2)), "daily.KEY");
}

TEST_F(PopupTest, TheStatusRowShowsTheTimeAndWaitSettings) {
  copy().set(at::wait_flag, std::uint8_t{1});
  std::string before, after;
  look(7, before);
  type("te").type("wd").look(7, after).key(esc);
  pop_up();
  EXPECT_NE(before.find("\xBA Time: No  \xBA Wait: Yes"), std::string::npos) << before;
  EXPECT_EQ(after.substr(0, 51), "Tapwright  Keystroke Recorder and Macro Player 1.00");
  EXPECT_EQ(after.substr(53), " \xBA Time: Yes \xBA Wait: No");
  EXPECT_EQ(copy().get(at::time_keys), 1);
  EXPECT_EQ(copy().get(at::wait_flag), 0);
}

TEST_F(PopupTest, RecordChosenInThePopUpStartsWhenItCloses) {
  type("r").type("rec\r");
  pop_up();
  EXPECT_EQ(mode(), Mode::RECORD);
  EXPECT_EQ(copy().get(at::timer_direction), 1);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "REC.KEY"));
}

TEST_F(PopupTest, MacrosRecordClosesThePopUpAndAsksForTheKeyInABox) {
  std::string asked, under;
  const std::string row3 = screen_row(3);
  type("mr");
  input_.when([this](Machine&) { return mode() == Mode::GET_MACRO_KEY; }, [&](Machine& mm) {
    asked = window_row(0) + "|" + window_row(4);
    under = screen_row(6);
    mm.keyboard().send(alt_m);
  });
  pop_up(false);
  m().tick(1);
  EXPECT_EQ(asked, "Macro record:|Press the macro key to be defined now.");
  ASSERT_FALSE(under.empty());
  EXPECT_EQ(static_cast<std::uint8_t>(under[0]), 0xC8);  // the box is seven rows high
  EXPECT_EQ(mode(), Mode::MACRO_RECORD);
  EXPECT_EQ(screen_row(3), row3);
}

TEST_F(PopupTest, AKeyfileLoadedIntoAMacroKeepsItsCommandsAndDropsItsLapses) {
  put_file("K.KEY", join({words({0xFFFC}), lapse(0xFFFD, 5), words({0x1E61}), lapse(0xFFFE, 3),
                          words({0xFFFB, 0x3062, 0xFFF9, 0xFFF8, 0xFFFA, 0x0000, 0xFFFF, 0x2E63})}));
  std::string asked;
  type("mlk").type("k\r");
  input_.when([this](Machine&) { return mode() == Mode::GET_MACRO_KEY; }, [&](Machine& mm) {
    asked = window_row(0);
    mm.keyboard().send(alt_n);
  });
  key(esc).key(esc).key(esc);
  pop_up();
  EXPECT_EQ(asked, "Press the macro key to be defined now.");
  Bytes want = {1, 0x31, 0x08, 16, 0};
  const Bytes ws = words({0xFFFC, 0x1E61, 0xFFFB, 0x3062, 0xFFF9, 0xFFF8, 0xFFFA, 0x0000});
  want.insert(want.end(), ws.begin(), ws.end());
  Bytes got(want.size());
  mem().read_block(copy().linear(at::macro_block.at), got);
  EXPECT_EQ(got, want);
  EXPECT_EQ(copy().get(at::last_macro), at::macro_block.at + want.size());
  EXPECT_EQ(mode(), Mode::NONE);
}

TEST_F(PopupTest, TheMacroTableIsSavedAndLoadedFromTheMacrosMenu) {
  put_file("K.KEY", words({0x1E61}));
  type("mlk").type("k\r");
  input_.when([this](Machine&) { return mode() == Mode::GET_MACRO_KEY; }, [](Machine& mm) { mm.keyboard().send(alt_n); });
  key(esc);  // back to the Macros menu
  type("s").key(del, 10).type("t\r");  // the entry starts from the last name
  type("lt").key(del, 10).type("bad\r");  // no table: its error, and the block stays
  std::string error;
  look_error(error);
  key(esc).key(esc).key(esc);  // the first also takes the error away
  put_file("BAD.MAC", Bytes(1024, 7));
  pop_up();
  Bytes block(1024);
  mem().read_block(copy().linear(at::macro_block.at), block);
  EXPECT_EQ(file_bytes("T.MAC"), block);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(error, "Invalid data");
}

TEST_F(PopupTest, ASaveThatFindsTheDiskFullSaysSo) {
  m().dos().files().set_space_left(100);  // the test create passes, the write falls short
  std::string error;
  type("ms").type("t\r").look_error(error);
  key(esc).key(esc);
  pop_up();
  EXPECT_EQ(error, "Disk error");
}

}  // namespace
}  // namespace qv::tw
