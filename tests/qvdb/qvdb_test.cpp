// qvdb: the seed text's faults, and the tool as a script uses it (seed, dump, setup, exit
// codes).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "records/settings_file.h"
#include "tests/support/temp_dir.h"
#include "tools/qvdb/seed_text.h"

namespace qv::qvdb {
namespace {

namespace fs = std::filesystem;

TEST(SeedText, FaultsNameTheirLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"name x\n", "line 1: \"name\" comes before any store, filelist or activity"},
      {"store\n", "line 1: a store needs an id of 1 to 5 characters"},
      {"store 123456\n", "line 1: a store needs an id of 1 to 5 characters"},
      {"# c\nstore 1\n  colour red\n", "line 3: a store has no field \"colour\""},
      {"store 1\n  name " + std::string(31, 'x') + "\n", "line 2: name is longer than 30 characters"},
      {"store 1\n  data_bits 6\n", "line 2: data_bits takes one of 78"},
      {"store 1\n  baud_rate fast\n", "line 2: baud_rate takes a number from 0 to 2147483647"},
      {"activity A\n  timeout 0\n", "line 2: timeout takes a number from 1 to 32767"},
      {"activity A\n  event 7 SEND1\n", "line 2: event takes a store id, a send list and a receive list (\"-\": none)"},
      {"filelist L\n  file A B Y extra\n", "line 2: file takes a hub name, a store name and a required flag"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(parse_seed(text).error, error) << text;
}

TEST(SeedText, RecordsAndCharacters) {
  // The doubled backslash means the parser sees the four characters \x01, the same spelling
  // char_text(1) gives below. The ids are deliberately not in stored form: 7 is padded to 007 and
  // l1 is put in capitals. The text has one record of each kind, so the activity comes third and
  // has table number 2.
  const seed_text s = parse_seed("store 7\n  connect \\x01\nfilelist l1\n  file A.DAT\nactivity n\n");
  ASSERT_EQ(s.error, "");
  ASSERT_EQ(s.records.size(), 3u);
  EXPECT_EQ(s.records[0].id, "007");
  EXPECT_EQ(s.records[1].id, "L1") << "ids in capitals, as the form takes them";
  EXPECT_EQ(s.records[2].table, 2);
  EXPECT_EQ(char_text(1), "\\x01");
  EXPECT_EQ(char_text('Y'), "Y");
}

// The tool itself, run as a script runs it.
class Tool : public ::testing::Test {
 protected:
  struct result {
    int code;
    std::string out, err;
  };
  // The arguments go to the shell as they are, so spaces separate them and nothing is quoted.
  // Standard input is a file on each call, empty by default, so the tool can never wait on the
  // terminal of the test run. The temporary stream is closed at the end of its statement, which
  // puts the input on disk before the command starts. Each call overwrites the output files of the
  // one before.
  result qvdb(const std::string& args, const std::string& input = "") {
    const fs::path in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
    std::ofstream(in) << input;
    const std::string cmd = std::string(QV_TEST_BINARY_DIR "/tools/qvdb/qvdb ") + args + " <" + in.string() + " >" +
                            out.string() + " 2>" + err.string();
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
    // 512, and WEXITSTATUS turns it back into 2. An abnormal end becomes -1, which no expected
    // code matches.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }
  // A file that cannot be opened reads as an empty string, so a missing output looks the same as
  // no output.
  static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string d() { return "--dir " + dir_.path().string(); }
  qv::testing::TempDir dir_;
};

// The records differ on purpose in what they leave out. Store 012 has no port or baud_rate, to
// show the defaults, and the three file lines give the second name as "-", as a different name and
// not at all.
const char* const seed = R"(store 7
  name      Harbour Street
  port      com1
  connect   Y
  baud_rate 9600
store 012
  name      Market Square
  connect   N
  mod_phone 555-1234
filelist SEND1
  name  Prices out
  file  PRICES.DAT  -  Y
  file  MSG.#  MSG.TXT  Y
  file  NOTE.TXT
activity NIGHT
  beg_time ASAP
  log_name NIGHT.LOG
  timeout  5
  retries  1
  event    7  SEND1  -
)";

TEST_F(Tool, SeedDumpReadsBackAndASecondSeedUpdates) {
  // Setup has to run before the seed: the line settings are copied into a store when it is first
  // made, and 4800 is a value the seed text does not contain.
  ASSERT_EQ(qvdb(d() + " setup port=COM3 baud_rate=4800").code, 0);
  const result s = qvdb(d() + " seed -", seed);
  ASSERT_EQ(s.code, 0) << s.err;
  EXPECT_EQ(s.out, "saved 2 stores, 1 file lists, 1 activities in " + dir_.path().string() + "\n");
  const result stores = qvdb(d() + " dump stores");
  ASSERT_EQ(stores.code, 0) << stores.err;
  EXPECT_NE(stores.out.find("store 007\n  name            Harbour Street\n"), std::string::npos) << stores.out;
  EXPECT_NE(stores.out.find("  port            COM1\n"), std::string::npos);
  EXPECT_NE(stores.out.find("store 012\n"), std::string::npos);
  // Store 007 sets 9600 itself, so a 4800 line can only belong to store 012.
  EXPECT_NE(stores.out.find("  baud_rate       4800\n"), std::string::npos) << "a new store's line defaults";
  const result lists = qvdb(d() + " dump filelists");
  // Both "-" and a missing second name are dumped as <same>, and a missing required flag is dumped
  // as N.
  EXPECT_NE(lists.out.find("  file            PRICES.DAT  <same>  Y\n"), std::string::npos) << lists.out;
  EXPECT_NE(lists.out.find("  file            NOTE.TXT  <same>  N\n"), std::string::npos);
  const result acts = qvdb(d() + " dump activities");
  EXPECT_NE(acts.out.find("  event           007  SEND1  -\n"), std::string::npos) << acts.out;

  // A dump is itself seed text. Feeding all three back and dumping again must give identical text,
  // which also shows that known ids are updated and not added a second time.
  const std::string all = stores.out + lists.out + acts.out;
  ASSERT_EQ(qvdb(d() + " seed -", all).code, 0);
  EXPECT_EQ(qvdb(d() + " dump stores").out + qvdb(d() + " dump filelists").out + qvdb(d() + " dump activities").out,
            all);
  // The id 7 has to find the stored 007. Only the name is given, so the 9600 checked below must
  // survive from the first seed.
  ASSERT_EQ(qvdb(d() + " seed -", "store 7\n  name Renamed\n").code, 0);
  const result again = qvdb(d() + " dump stores");
  EXPECT_NE(again.out.find("  name            Renamed\n  voice\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("  baud_rate       9600\n"), std::string::npos) << "fields left out are kept";
  EXPECT_EQ(qvdb(d() + " dump lastpoll").out, "");
}

TEST_F(Tool, SetupWritesTheSettingsFile) {
  // The baud rate and time-out are left out on purpose, so the 2400 and 30 checked below are the
  // defaults. The port and parity are typed in small letters and must be stored in capitals.
  ASSERT_EQ(qvdb(d() + " setup port=com2 connect=N data_bits=7 parity=e stop_bits=2 log_name=STORE.LOG retries=0").code,
            0);
  std::ifstream f(dir_ / "qvsetup.cfg", std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(f)), {});
  // This is an ASSERT so that decode is never given a buffer of another length.
  ASSERT_EQ(b.size(), 54u);
  const records::setup_record r = records::setup_record::decode(b);
  EXPECT_EQ(records::text_of(r.port), "COM2");
  EXPECT_EQ(r.connect, 'N');
  EXPECT_EQ(r.baud_rate, 2400);
  // Data and stop bits are held here as the characters 7 and 2, which is why they can be joined
  // with the parity into a string.
  EXPECT_EQ(std::string({r.data_bits, r.parity, r.stop_bits}), "7E2");
  EXPECT_EQ(records::text_of(r.log_name), "STORE.LOG");
  EXPECT_EQ(r.timeout, 30);
  EXPECT_EQ(r.retries, 0);
}

TEST_F(Tool, ArgumentsAndErrors) {
  // Code 2 stands for a mistake in the command line and brings the usage text with it. Code 1
  // stands for a well-formed command that could not be carried out, such as a missing table or an
  // unreadable file, and shows no usage.
  const struct {
    std::string args;
    int code;
    std::string err;  // the first line
  } cases[] = {
      {"", 2, "qvdb: no command"},
      {"frobnicate", 2, "qvdb: unknown command \"frobnicate\""},
      {d() + " dump", 2, "qvdb: dump takes one TABLE"},
      {d() + " dump nope", 2, "qvdb: no table \"nope\" (stores, filelists, activities, lastpoll)"},
      {d() + " dump stores", 1, "qvdb: no table QVSTORES in " + dir_.path().string() + " (QVSTORES.DAT and QVSTORES.IDX)"},
      {d() + " seed /no/such/file", 1, "qvdb: cannot read /no/such/file: No such file or directory"},
      {d() + " setup parity=X", 2, "qvdb: parity takes one of NOE"},
      {d() + " setup colour", 2, "qvdb: a setting is NAME=VALUE: colour"},
      {"--dir /no/such/folder dump stores", 1, "qvdb: cannot use /no/such/folder: not a folder"},
  };
  for (const auto& c : cases) {
    const result r = qvdb(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    // Comparing the two conditions checks both directions: usage is there for code 2 and absent
    // for code 1.
    EXPECT_EQ(r.err.find("usage:") != std::string::npos, c.code == 2) << c.args;
  }
  EXPECT_FALSE(fs::exists(dir_ / "QVSTORES.DAT")) << "a dump creates nothing";
  const result help = qvdb("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: qvdb", 0), 0u);
  EXPECT_EQ(help.err, "");
  const result bad = qvdb(d() + " seed -", "store 1\n  parity Q\n");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "qvdb: -: line 2: parity takes one of NOE\n");
  EXPECT_FALSE(fs::exists(dir_ / "QVSTORES.DAT")) << "nothing is saved from a faulty text";
}

}  // namespace
}  // namespace qv::qvdb
