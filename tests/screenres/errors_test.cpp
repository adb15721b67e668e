// The error stack, what /ER lets through, and ERROR.LOG.
#include <gtest/gtest.h>

#include "screenres/errors.h"
#include "tests/screenres/ksc_machine.h"

namespace qv::ksc {
namespace {

// 14:30 and a few seconds on 19 December 1994.
pc::MachineConfig december_afternoon() {
  pc::MachineConfig c;
  c.start_date = pc::DosDate{1994, 12, 19};
  // The clock starts 52,205 seconds after midnight, which is 950,469 ticks at 1193180/65536 a
  // second. The division rounds down, so without the five spare seconds the time would fall just
  // before 14:30. The ull is needed because the product, about 62 thousand million, does not fit
  // in 32 bits.
  c.start_ticks = static_cast<std::uint32_t>((14 * 3600 + 30 * 60 + 5) * 1193180ull / 65536);
  return c;
}

class ErrorTest : public ::testing::Test {
 protected:
  testing::KscMachine& with(std::string_view options) {
    // The assignment destroys the machine of an earlier call, so a reference kept from that call
    // is dead. A loop over several options has to take the machine and its Resident anew each
    // time.
    k_ = std::make_unique<testing::KscMachine>(december_afternoon());
    EXPECT_EQ(k_->start(options).how, pc::TerminationType::resident);
    return *k_;
  }
  std::unique_ptr<testing::KscMachine> k_;
};

TEST_F(ErrorTest, LoggedLinesHaveTheirColumns) {
  testing::KscMachine& k = with("");
  const Resident r = k.resident();
  record_error(r, 3004, 93, module::user);
  record_error(r, 1081, 50, module::ww);
  record_error(r, 24, 227, module::screen3);
  // One key is queued for all three errors: the report returns the largest number, 3004, while the
  // log takes all three in the order they were recorded.
  k.input().key(testing::key::enter);
  EXPECT_EQ(report_errors(r, 1), 3004);
  EXPECT_EQ(k.file_text("ERROR.LOG"),
            "19-Dec-94 14:30 FATAL ERROR #3004  in user(0093)\n"
            "19-Dec-94 14:30 ERROR       #1081  in ww(0050)\n"
            "19-Dec-94 14:30 ERROR       #0024  in screen3(0227)\n");
  // After the entry come year, month, day, hour and minute. 2001 is written as 01, and the line
  // has no newline of its own.
  EXPECT_EQ(error_log_line({9999, 1, "initscr"}, 2001, 1, 2, 3, 4),
            "02-Jan-01 03:04 FATAL ERROR #9999  in initscr(0001)");
}

TEST_F(ErrorTest, ErLevelDecidesWhatIsShownAndLogged) {
  struct Case {
    const char* options;
    int number;
    bool shown;
  } cases[] = {{"", 24, false},     {"/ER=0", 24, true},     {"", 1500, true},  {"/ER=2", 1500, false},
               {"/ER=2", 2000, true}, {"/ER=9", 3006, true}};
  for (const auto& c : cases) {
    testing::KscMachine& k = with(c.options);
    const Resident r = k.resident();
    record_error(r, c.number, 1, module::user);
    // Only a shown error waits for a key.
    if (c.shown) k.input().key(testing::key::enter);
    EXPECT_EQ(report_errors(r, 1), c.shown ? c.number : 0) << c.options << " " << c.number;
    EXPECT_EQ(std::filesystem::exists(k.dir() / "ERROR.LOG"), c.shown) << c.options << " " << c.number;
    EXPECT_EQ(report_errors(r, 0), 0) << "show = 0 never shows";
  }
}

TEST_F(ErrorTest, AFullStackKeepsTheLargestAndNothingAbove9000IsLogged) {
  testing::KscMachine& k = with("");
  const Resident r = k.resident();
  auto numbers = [&] {
    std::vector<int> out;
    for (int i = 0; i < error_count(r); ++i) out.push_back(error_entry(r, i).number);
    return out;
  };
  for (int n : {1010, 1020, 1030, 1040, 1050}) record_error(r, n, 1, module::user);
  record_error(r, 1025, 2, module::ww);  // replaces the first smaller one
  record_error(r, 1005, 3, module::ww);  // smaller than all: dropped
  EXPECT_EQ(numbers(), (std::vector<int>{1025, 1020, 1030, 1040, 1050}));
  EXPECT_EQ(worst_error(r), 4);
  // 9500 goes into slot 0 because 1025 is the first smaller entry, although 1020 is the smallest.
  // worst_error gives a position, not a number: 4 for 1050 before this, 0 now.
  record_error(r, 9500, 4, module::ww);
  EXPECT_EQ(numbers(), (std::vector<int>{9500, 1020, 1030, 1040, 1050}));
  EXPECT_EQ(worst_error(r), 0);
  k.input().key(testing::key::enter);
  EXPECT_EQ(report_errors(r, 1), 9500);
  std::string log = k.file_text("ERROR.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
  EXPECT_EQ(log.find("9500"), std::string::npos);
}

TEST_F(ErrorTest, AShownErrorIsTheStatusWordOfItsRequest) {
  testing::KscMachine& k = with("/ER=0");
  // The key must be queued before call(), because the request reports its own error and waits
  // there.
  k.input().key(testing::key::enter);
  k.client().code("dl");
  k.client().selector('1');
  EXPECT_EQ(k.client().call(), 99);
  EXPECT_EQ(error_count(k.resident()), 0) << "the stack is emptied at the end of a request";
  EXPECT_EQ(k.file_text("ERROR.LOG"), "19-Dec-94 14:30 ERROR       #0099  in scrnint(0206)\n");
}

}  // namespace
}  // namespace qv::ksc
