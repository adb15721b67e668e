// The options as parse_options reads them into the resident's data.
#include <gtest/gtest.h>

#include "screenres/errors.h"
#include "screenres/options.h"
#include "tests/screenres/ksc_machine.h"

namespace qv::ksc {
namespace {

// Feeds argument lists to parse_options and reads the outcome from the data block, without
// installing a resident. Each table case gets a fresh block holding the defaults, so one case's
// values and errors cannot reach the next. A good argument changes its field and returns 0; a bad
// one returns an 1100 number and leaves one entry in the error list.
class OptionsTest : public testing::KscTest {
 protected:
  // The data of a resident that is not installed: a block of its own.
  Resident fresh() {
    // Counted in 16-byte paragraphs; the extra one covers the remainder that the division drops.
    const std::uint16_t seg = scratch(static_cast<std::uint16_t>(data::size / 16 + 1));
    const Resident r(m(), seg, seg);
    // Zeroed before the defaults are set, since the other order would wipe them out.
    r.fill(Area{0, data::size}, 0);
    set_default_options(r);
    return r;
  }
  int parse(const Resident& r, std::vector<std::string> args) {
    // The program's path takes the first place, as in a real argument list, so the options start
    // at the second.
    args.insert(args.begin(), "C:\\KSCSCREEN.EXE");
    return parse_options(r, args);
  }
};

TEST_F(OptionsTest, ErrorsByTheLastRuleThatApplies) {
  // When several rules are broken, a later one replaces the number: X is unknown (1103) but also
  // lacks its slash, giving 1104, and a slash further on, as in ZZZ/, gives 1102 over both.
  struct Case {
    std::vector<std::string> args;
    int error;
    int line;
  } cases[] = {
      {{"/ZZ"}, 1103, 260}, {{"XM"}, 1104, 260},       {{"/CF/FP"}, 1102, 260},   {{"ZZZ/"}, 1102, 260},
      {{"/X"}, 1103, 260},  {{"X"}, 1104, 260},        {{"/"}, 1103, 260},        {{"/SP"}, 1100, 383},
      {{"/ER5"}, 1100, 383}, {{"/CF"}, 1105, 401},     {{"/FPX"}, 1105, 401},     {{"/ED", "/QQ"}, 1103, 260},
      {{"/CF=" + std::string(67, 'A')}, 1105, 401},
  };
  for (const auto& c : cases) {
    const Resident r = fresh();
    EXPECT_EQ(parse(r, c.args), c.error) << c.args.back();
    ASSERT_EQ(error_count(r), 1) << c.args.back();
    EXPECT_EQ(error_entry(r, 0).line, c.line) << c.args.back();
    EXPECT_EQ(error_entry(r, 0).module, "initscr");
  }
}

TEST_F(OptionsTest, ValuesAndTheirLimits) {
  // /SP is held to 1 to 9, so 0 becomes 1 and 12 becomes 9; an empty value gives 1 and a letter 9.
  // /ER=99999 stops at 32767, the largest signed word.
  struct Case {
    std::string arg;
    Area field;
    int value;
  } cases[] = {{"/SP=0", data::opt_sp, 1},  {"/sp=12", data::opt_sp, 9}, {"/SP=x", data::opt_sp, 9},
               {"/SP=", data::opt_sp, 1},   {"/SP=4", data::opt_sp, 4},  {"/ER=2", data::opt_er, 2},
               {"/MC=7", data::opt_mc, 3},  {"/DM=3", data::opt_dm, 3},  {"/xm", data::opt_xm, 1},
               {"/Mo", data::opt_mo, 1},    {"/ED", data::opt_ed, 1},    {"/EN", data::opt_en, 1},
               {"/EQ", data::opt_xm, 0},    {"/ER=99999", data::opt_er, 32767}};
  for (const auto& c : cases) {
    const Resident r = fresh();
    EXPECT_EQ(parse(r, {c.arg}), 0) << c.arg;
    EXPECT_EQ(r.i16(c.field), c.value) << c.arg;
  }
  const Resident r = fresh();
  EXPECT_EQ(parse(r, {}), 0);
  EXPECT_EQ(r.i16(data::opt_sp), 7);
  EXPECT_EQ(r.i16(data::opt_er), 1);
  EXPECT_EQ(r.i16(data::opt_dm), 1);
  EXPECT_EQ(r.text(data::colour_file), "DEFAULTS.COL");
  EXPECT_EQ(r.u8(data::decimal_separator), '.');
  EXPECT_EQ(r.u8(data::thousands_separator), ',');
  EXPECT_EQ(parse(r, {"/EN"}), 0);
  EXPECT_EQ(r.u8(data::decimal_separator), ',');
  EXPECT_EQ(r.u8(data::thousands_separator), '.');
}

TEST_F(OptionsTest, ColourFileAndLevelDirectory) {
  std::filesystem::create_directory(dir() / "WORK");
  pc::Registers in;
  // DOS function 3Bh changes the current directory, so the default level directory below must come
  // out as C:\WORK\.
  in.ax = 0x3B00;
  in.ds = scratch(1);
  mem().write_asciiz(pc::linear(in.ds, 0), "\\WORK");
  ASSERT_FALSE(m().call(0x21, in).carry());
  // A path without a drive gets C: in front, and a missing final backslash is added. The 66
  // letters B go straight after C:, not below WORK.
  struct Case {
    std::string arg;
    std::string colour_file, level_dir;
  } cases[] = {
      {"", "DEFAULTS.COL", "C:\\WORK\\"},
      {"/cf=my.col", "MY.COL", "C:\\WORK\\"},
      {"/CF=", "DEFAULTS.COL", "C:\\WORK\\"},
      {"/FP=C:\\LEVELS\\", "DEFAULTS.COL", "C:\\LEVELS\\"},
      {"/fp=c:\\levels", "DEFAULTS.COL", "C:\\LEVELS\\"},
      {"/FP=\\LEVELS", "DEFAULTS.COL", "C:\\LEVELS\\"},  // on the current drive
      {"/FP=C:\\", "DEFAULTS.COL", "C:\\"},              // one backslash at the root
      {"/FP=" + std::string(66, 'B'), "DEFAULTS.COL", "C:" + std::string(66, 'B') + "\\"},
  };
  for (const auto& c : cases) {
    const Resident r = fresh();
    // An empty arg stands for no arguments at all, not for one empty string.
    EXPECT_EQ(parse(r, c.arg.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.arg}), 0) << c.arg;
    EXPECT_EQ(r.text(data::colour_file), c.colour_file) << c.arg;
    EXPECT_EQ(r.text(data::level_dir), c.level_dir) << c.arg;
  }
}

}  // namespace
}  // namespace qv::ksc
