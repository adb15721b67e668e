/*
 * Compiles small library texts to bytes, writes them to the fixture's folder and opens them with
 * dl_open, then checks the handle, directory entry, form or error number that comes back. The
 * later tests put a lock directory or a plain file beside the library first and measure how long a
 * read waits on the fixture's clock. kit::kit_error is global, so it is set to 0 before a call
 * whose failure number matters, or an earlier failure could supply the number. The locking switch
 * is shared as well, and LockTest turns it on before and after each of its tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/kit/kit.h"
#include "screenkit/library.h"
#include "screenkit/library_objects.h"
#include "tests/screenkit/fixture_library.h"

namespace qv::screenkit {
namespace {

using testing::LibraryTest;
namespace fs = std::filesystem;

// Flag 0x20 marks the first "gone" as deleted, so the live object of that name is the third
// directory entry. The differing texts "old" and "new" show which of the two a lookup reached.
const char* const two_texts = R"(
attributes mono=x"07 0F" color=x"1F 4E"
object "gone" flags=0x20
  frame bottom=2 right=9
  item text
    text "old"
  end
object "Form"
  frame bottom=2 right=9
  end
object "gone"
  frame top=1 bottom=3 right=9
  item text
    text "new"
  end
)";

class ReaderTest : public LibraryTest {};

TEST_F(ReaderTest, MissingLibraryGivesError2) {
  kit::kit_error = 0;
  EXPECT_EQ(dl_open(path("absent.vvd")), nullptr);
  EXPECT_EQ(kit::kit_error, 2);
}

TEST_F(ReaderTest, BrokenFilesFailWithTheirNumbers) {
  auto good = testing::compile_source(two_texts);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int error;
  };
  // Byte 6 is the first of the two magic bytes, right after the 6-byte record head; a good file
  // has 0x56 there.
  auto wrong_magic = good;
  wrong_magic[6] = 0x57;
  // The kind is a 16-bit number with its low byte first: the header's -1 is FF FF, and FE FF reads
  // as -2.
  auto wrong_kind = good;
  wrong_kind[0] = 0xFE;  // kind -2 where the header belongs
  auto short_header = std::vector<std::uint8_t>(good.begin(), good.begin() + 40);
  // The header takes 70 bytes and the three directory entries 40 each, so the attribute record
  // starts at 190. Cutting at 290 leaves 100 of its 210 bytes, while the header and directory stay
  // whole.
  auto no_attributes = std::vector<std::uint8_t>(good.begin(), good.begin() + 70 + 3 * 40 + 100);
  // Bytes 2 to 5 hold the record length. A record head is 6 bytes, 2 of kind and 4 of length, so a
  // length of 3 cannot even cover the head.
  auto tiny_length = good;
  tiny_length[2] = 3;  // header length below its own head
  tiny_length[3] = tiny_length[4] = tiny_length[5] = 0;
  const Case cases[] = {
      {"wrong magic", wrong_magic, 13},
      {"first record is not a header", wrong_kind, 13},
      {"file shorter than its header", short_header, 12},
      {"attribute area cut off", no_attributes, 12},
      {"length below the record head", tiny_length, 12},
      {"empty file", {}, 12},
  };
  for (const auto& c : cases) {
    testing::write_bytes(path(), c.bytes);
    kit::kit_error = 0;
    EXPECT_EQ(dl_open(path()), nullptr) << c.name;
    EXPECT_EQ(kit::kit_error, c.error) << c.name;
    EXPECT_EQ(lib_find_open(path()), nullptr) << c.name << ": a failed open leaves no entry";
  }
}

TEST_F(ReaderTest, DirectoryPassesDeletedEntriesAndComparesWithCase) {
  auto lib = dl_open(write_library(two_texts));
  ASSERT_NE(lib, nullptr);
  int st = 0;
  // A successful find also leaves the file placed at the object, and read_object goes on from
  // there without being given a name.
  ASSERT_TRUE(lib_dir_find(*lib, "gone", st));
  ObjectRecords rec;
  ASSERT_EQ(read_object(lib->file(), rec), 0);
  EXPECT_EQ(rec.items.at(0).text.text.text(), "new");

  // The three misses differ: "form" fails on case alone, the empty name has its own status 73, and
  // the unknown "Form2" gives 80.
  EXPECT_FALSE(lib_dir_find(*lib, "form", st));
  EXPECT_EQ(lib_error_code(st), 12);
  EXPECT_FALSE(lib_dir_find(*lib, "", st));
  EXPECT_EQ(st, 73);
  EXPECT_FALSE(lib_dir_find(*lib, "Form2", st));
  EXPECT_EQ(st, 80);
  EXPECT_EQ(dl_close(std::move(lib)), 1);
}

TEST_F(ReaderTest, SamePathTwiceKeepsTheFirstAttributeTable) {
  const std::string p = write_library(two_texts);
  auto first = dl_open(p);
  ASSERT_NE(first, nullptr);
  // The colour table starts with 0x1F and the mono table with 0x07, so this value tells which of
  // the two was kept.
  EXPECT_EQ(lib_find_open(p)->attributes[0], 0x1F) << "colour mode takes the second table";
  // The file changes under the open entry: a second open keeps the table of the first.
  testing::write_bytes(p, testing::compile_source(R"(attributes color=x"2A")"
                                                   "\nobject \"x\"\n end\n"));
  auto second = dl_open(p);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(lib_use_count(p), 2);
  // Closing one of two handles must leave the shared entry and its table in place; the entry goes
  // with the last close.
  EXPECT_EQ(dl_close(std::move(first)), 1);
  ASSERT_NE(lib_find_open(p), nullptr);
  EXPECT_EQ(lib_find_open(p)->attributes[0], 0x1F);
  EXPECT_EQ(dl_close(std::move(second)), 1);
  EXPECT_EQ(lib_find_open(p), nullptr);
  EXPECT_EQ(lib_find_open(p.substr(0, p.size() - 1) + "D"), nullptr) << "paths compare with case";
}

TEST_F(ReaderTest, NamesFromDosAreFoundWithoutRegardToCase) {
  // The file is on disk in capitals and asked for in small letters. The handle reports the name it
  // was asked for, not the one found on disk.
  write_library(two_texts, "QVSCREEN.VVD");
  auto lib = dl_open(path("qvscreen.vvd"));
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->path(), path("qvscreen.vvd"));
}

TEST_F(ReaderTest, LockNameReplacesTheExtension) {
  EXPECT_EQ(lock_name("qvscreen.vvd"), "qvscreen.vv$");
  // A dot in a folder name is no extension: the last dot here lies before the last slash, so the
  // new extension is appended.
  EXPECT_EQ(lock_name("/a.b/qvscreen"), "/a.b/qvscreen.vv$");
  EXPECT_EQ(lock_name("C:\\DIR.X\\QV.VVD"), "C:\\DIR.X\\QV.vv$");
}

TEST_F(ReaderTest, ErrorCodesMapToKitNumbers) {
  // Statuses 5 and 42 stand for those without a mapping of their own, which come back unchanged.
  const std::pair<int, int> rows[] = {{1, 1},   {3, 12},  {6, 12},  {12, 12}, {13, 13}, {14, 14}, {73, 12},
                                      {74, 12}, {75, 15}, {76, 2},  {77, 12}, {80, 12}, {84, 2},  {85, 2},
                                      {5, 5},   {42, 42}};
  for (auto [status, error] : rows) EXPECT_EQ(lib_error_code(status), error) << status;
}

// ---- the lock ------------------------------------------------------------------------

class LockTest : public LibraryTest {
 protected:
  // The base SetUp must run first, because write_library needs the fixture's folder. Locking is
  // switched on explicitly, as it outlives a single test.
  void SetUp() override {
    LibraryTest::SetUp();
    set_library_locking(true);
    lib_path = write_library(two_texts);
    lock_dir = lock_name(lib_path);
  }
  void TearDown() override {
    set_library_locking(true);
    LibraryTest::TearDown();
  }
  // Reads the object "Form" and says how many ticks the read waited.
  kit::form* read(std::uint32_t& waited) {
    // The open lies outside the measured span. If it fails, waited keeps the caller's value.
    auto lib = dl_open(lib_path);
    if (!lib) return nullptr;
    const std::uint32_t start = clock.ticks();
    kit::form* f = lib_read_form("Form", {}, nullptr, nullptr, *lib);
    waited = ticks_between(start, clock.ticks());
    dl_close(std::move(lib));
    // The library is already closed here; the tests use the form just to see whether it is null.
    return f;
  }
  // A lock is a directory holding a file "owner" with host, process id and process start time on
  // one line.
  void hold_lock(long pid, unsigned long long started, bool old = false) {
    fs::create_directory(lock_dir);
    std::ofstream(lock_dir + "/owner") << host() << ' ' << pid << ' ' << started << '\n';
    // Backdating comes last: creating the owner file inside the directory would set its time to
    // now again.
    if (old) fs::last_write_time(lock_dir, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  }
  static std::string host() {
    char buf[256] = {};
    // One byte less than the buffer is offered, so a name that gets cut short still ends in a
    // zero.
    gethostname(buf, sizeof buf - 1);
    return buf;
  }
  std::string lib_path, lock_dir;
};

TEST_F(LockTest, ReadTakesAndReleasesTheLock) {
  std::uint32_t waited = 0;
  ASSERT_NE(read(waited), nullptr);
  EXPECT_EQ(waited, 0u);
  EXPECT_FALSE(fs::exists(lock_dir));
}

TEST_F(LockTest, HeldLockWaitsFourPausesAndFailsWith15) {
  // This lock has no owner file, so nothing shows its maker to be dead, and it is fresh: the
  // reader has to wait. Four pauses of 100 ticks make the lower bound of 400.
  fs::create_directory(lock_dir);
  std::uint32_t waited = 0;
  kit::kit_error = 0;
  EXPECT_EQ(read(waited), nullptr);
  EXPECT_EQ(kit::kit_error, 15);
  EXPECT_GE(waited, 400u);
  EXPECT_LT(waited, 500u);
  EXPECT_TRUE(fs::exists(lock_dir)) << "another reader's lock is left alone";
}

TEST_F(LockTest, LockMadeInCapitalsHoldsToo) {
  fs::create_directory(path("QVSCREEN.VV$"));
  std::uint32_t waited = 0;
  kit::kit_error = 0;
  EXPECT_EQ(read(waited), nullptr);
  EXPECT_EQ(kit::kit_error, 15);
  EXPECT_FALSE(fs::exists(lock_dir)) << "no second lock beside it";
}

TEST_F(LockTest, FileNamedLikeTheLockFailsAtOnceWith2) {
  std::ofstream(lock_dir) << "x";
  std::uint32_t waited = 0;
  kit::kit_error = 0;
  EXPECT_EQ(read(waited), nullptr);
  EXPECT_EQ(kit::kit_error, 2);
  EXPECT_EQ(waited, 0u);
}

TEST_F(LockTest, LockOfADeadReaderIsTakenOver) {
  // A child that has ended: its id names no process any more.
  const pid_t child = fork();
  // _exit ends the child at once, without running the test program's exit handlers or flushing its
  // buffers a second time.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, an ended child stays in the process table and its id still names a
  // process.
  waitpid(child, &status, 0);
  hold_lock(child, 12345);
  std::uint32_t waited = 0;
  EXPECT_NE(read(waited), nullptr);
  EXPECT_EQ(waited, 0u);
  EXPECT_FALSE(fs::exists(lock_dir));
}

TEST_F(LockTest, OldLockIsTakenOverAndALiveOwnersIsNot) {
  // The parent of this test is alive: its fresh lock holds.
  std::ifstream stat_file("/proc/" + std::to_string(getppid()) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // The second field of stat is the command name in brackets, which may itself hold blanks or
  // brackets. Reading starts after the last ')', so the next field is number 3.
  std::istringstream rest(text.substr(text.rfind(')') + 1));
  std::string field;
  // Twenty reads, 3 to 22, leave field 22 in the string: the start time of the process, in the
  // form hold_lock writes.
  for (int i = 3; i <= 22; ++i) rest >> field;
  hold_lock(getppid(), std::stoull(field));
  std::uint32_t waited = 0;
  kit::kit_error = 0;
  EXPECT_EQ(read(waited), nullptr);
  EXPECT_EQ(kit::kit_error, 15);

  // The same lock five minutes old is stale whoever wrote it.
  fs::remove_all(lock_dir);
  hold_lock(getppid(), std::stoull(field), true);
  EXPECT_NE(read(waited), nullptr);
  EXPECT_FALSE(fs::exists(lock_dir));
}

TEST_F(LockTest, ReadOnlyLibraryAndLockingOffTakeNoLock) {
  fs::create_directory(lock_dir);
  std::uint32_t waited = 0;
  // Each read removes one reason to lock: first the switch is off, then it is on again but the
  // library's header carries flag 0x200. The foreign lock lies there throughout and must survive
  // both.
  set_library_locking(false);
  EXPECT_NE(read(waited), nullptr);
  set_library_locking(true);
  testing::write_bytes(lib_path, testing::compile_source(std::string("header flags=0x200\n") + two_texts));
  EXPECT_NE(read(waited), nullptr);
  EXPECT_EQ(waited, 0u);
  EXPECT_TRUE(fs::exists(lock_dir));
}

TEST_F(LockTest, FailedReadReleasesItsLock) {
  auto lib = dl_open(lib_path);
  ASSERT_NE(lib, nullptr);
  kit::kit_error = 0;
  // The name is missing from the directory, so the read fails after the library was opened. The
  // lock must be gone while the handle is still open, not merely once it closes.
  EXPECT_EQ(lib_read_form("nothing", {}, nullptr, nullptr, *lib), nullptr);
  EXPECT_EQ(kit::kit_error, 12);
  EXPECT_FALSE(fs::exists(lock_dir));
  EXPECT_FALSE(lib->locked());
}

}  // namespace
}  // namespace qv::screenkit
