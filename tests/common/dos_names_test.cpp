/*
 * Checks that DOS-style names find files whatever their case and are refused when they lead
 * outside a folder. The file tests share a fixture that builds a temporary folder with one file
 * and a subfolder holding another.
 */
#include "common/dos_names.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "Sub");
    std::ofstream(dir_ / "QVSTORES.DAT") << "x";
    std::ofstream(dir_ / "Sub" / "file.txt") << "y";
  }
  qv::testing::TempDir tmp_;
  // Initialised from tmp_, so it has to be declared after it.
  fs::path dir_ = tmp_.path();
};

TEST_F(DosNames, FindsWithoutRegardToCase) {
  EXPECT_EQ(find_nocase(dir_, "qvstores.dat"), dir_ / "QVSTORES.DAT");
  EXPECT_EQ(find_nocase(dir_, "QVSTORES.DAT"), dir_ / "QVSTORES.DAT");
  EXPECT_FALSE(find_nocase(dir_, "QVSTORES.IDX"));
  // No file matches, so the name is joined as it was given.
  EXPECT_EQ(resolve_nocase(dir_, "new.IDX"), dir_ / "new.IDX");
}

TEST_F(DosNames, SafeJoinFoldsEachElement) {
  EXPECT_EQ(safe_join(dir_, "sub\\FILE.TXT"), dir_ / "Sub" / "file.txt");
  // The existing folder takes its spelling from disk; the missing file keeps the caller's.
  EXPECT_EQ(safe_join(dir_, "./sub/new.txt"), dir_ / "Sub" / "new.txt");
}

TEST_F(DosNames, SafeJoinRefusesNamesThatLeaveTheFolder) {
  // Besides absolute names and climbs above the folder, device names are refused in either case
  // and with an extension, as are names that give no file, such as "" and ".".
  for (const char* bad : {"", "/etc/passwd", "\\x", "C:AUTOEXEC.BAT", "..", "a/../../b",
                          "sub\\..\\..\\x", "CON", "nul.txt", "com1", "LPT9.DAT", "."}) {
    EXPECT_FALSE(safe_join(dir_, bad)) << bad;
  }
  EXPECT_TRUE(safe_join(dir_, "COM10"));  // not a device
  EXPECT_TRUE(safe_join(dir_, "console.txt"));
}

// The folder stands for the drive: a drive letter and leading separators name the folder
// itself; everything else is refused as in relative names.
TEST_F(DosNames, SafeJoinWithTheFolderAsTheDrive) {
  const std::pair<const char*, const char*> good[] = {
      {"C:\\SUB\\FILE.TXT", "Sub/file.txt"}, {"\\sub\\file.txt", "Sub/file.txt"},
      {"sub\\file.txt", "Sub/file.txt"},       {"d:new.dat", "new.dat"},
      {"//sub/x", "Sub/x"},                    {"C:\\\\sub\\x", "Sub/x"},
  };
  for (auto [name, rel] : good) EXPECT_EQ(safe_join(dir_, name, name_root::drive), dir_ / rel) << name;
  // A lone drive or separator names the folder itself, not a file, and a second drive letter is
  // not stripped.
  for (const char* bad : {"", "C:", "C:\\", "\\", "C:\\..\\x", "\\sub\\..\\..\\x", "C:\\CON",
                          "\\sub\\PRN.TXT", "C:C:\\x"}) {
    EXPECT_FALSE(safe_join(dir_, bad, name_root::drive)) << bad;
  }
}

}  // namespace
}  // namespace qv
