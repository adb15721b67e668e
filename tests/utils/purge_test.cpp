// PURGE on the simulated PC, and purge on the host.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/screenres/ksc_machine.h"
#include "tests/support/tmux_session.h"

namespace qv::utils {
namespace {

using ksc::testing::KscTest;

// The program gets four names: a.txt removes A.TXT whatever the case, \b.txt is found from the
// root, and nope.txt and *.TXT match no file. The two misses leave the exit code at 0.
TEST_F(KscTest, PurgeDeletesWhatItCanAndEndsWithZero) {
  for (const char* name : {"A.TXT", "B.TXT", "KEEP.TXT"}) std::ofstream(dir() / name) << name;
  EXPECT_EQ(run("PURGE").exit_code, 0);
  EXPECT_EQ(run("PURGE", "a.txt nope.txt \\b.txt *.TXT").exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir() / "A.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir() / "B.TXT"));
  EXPECT_TRUE(std::filesystem::exists(dir() / "KEEP.TXT")) << "names are not wildcards";
}

struct Outcome {
  int code;
  std::string out, err;
};

// args goes to the shell unquoted, so "a missing sub b" arrives as four arguments. The output
// files land in dir itself and are overwritten by the next call.
Outcome host_purge(const std::filesystem::path& dir, const std::string& args) {
  const std::string cmd = "cd " + dir.string() + " && " + QV_TEST_BINARY_DIR "/utils/purge " + args +
                          " >out.txt 2>err.txt";
  // system() gives a wait status, not the exit code: an exit with 2 typically arrives as 512 and
  // has to be unpacked.
  int status = std::system(cmd.c_str());
  std::ifstream o(dir / "out.txt"), e(dir / "err.txt");
  std::string out((std::istreambuf_iterator<char>(o)), {}), err((std::istreambuf_iterator<char>(e)), {});
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, err};
}

TEST(PurgeCommand, DeletesFilesReportsTheOthersAndEndsWithZero) {
  qv::testing::TempDir d;
  for (const char* name : {"a", "b", "-x"}) std::ofstream(d / name) << name;
  std::filesystem::create_directory(d / "sub");

  Outcome help = host_purge(d.path(), "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: purge"), std::string::npos);
  Outcome none = host_purge(d.path(), "");
  EXPECT_EQ(none.code, 0);
  // b stands last to show that purge goes on after a missing file and a folder it can't delete;
  // both are reported, yet the code stays 0.
  Outcome mixed = host_purge(d.path(), "a missing sub b");
  EXPECT_EQ(mixed.code, 0);
  EXPECT_FALSE(std::filesystem::exists(d / "a"));
  EXPECT_FALSE(std::filesystem::exists(d / "b"));
  EXPECT_TRUE(std::filesystem::is_directory(d / "sub"));
  EXPECT_NE(mixed.err.find("purge: missing: No such file or directory"), std::string::npos) << mixed.err;
  EXPECT_NE(mixed.err.find("purge: sub: "), std::string::npos) << mixed.err;
  // A leading dash makes -x an option, refused with usage on stderr and code 2; after "--" the
  // same word is a file name.
  Outcome bad = host_purge(d.path(), "-x");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("usage: purge"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(d / "-x"));
  EXPECT_EQ(host_purge(d.path(), "-- -x").code, 0);
  EXPECT_FALSE(std::filesystem::exists(d / "-x"));
}

}  // namespace
}  // namespace qv::utils
