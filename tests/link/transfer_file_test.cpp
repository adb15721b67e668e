// The file of a transfer: a file being sent is read at any position the receiver asks for,
// through the read-ahead block; a received one replaces its final name only when whole.
#include "link/transfer_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

TEST(TransferFileTest, ReadsAtAnyPositionGiveTheFileAsItIs) {
  testing::TempDir dir;
  Bytes data(200000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  std::ofstream(dir / "f", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  TransferFile file;
  ASSERT_TRUE(file.OpenForReading(dir / "f"));
  ASSERT_EQ(file.size(), 200000);
  struct Case {
    std::int64_t at;
    std::size_t want;
    std::int64_t got;
  };
  // In order, as a transfer reads: forward, across block ends, back after a position
  // request, up to and past the end.
  const Case cases[] = {{0, 1024, 1024},          {1024, 1024, 1024},     {65000, 1024, 1024},
                        {66024, 1024, 1024},      {2048, 1024, 1024},     {131071, 1024, 1024},
                        {199500, 1024, 500},      {199999, 1024, 1},      {200000, 1024, 0},
                        {250000, 1024, 0},        {150000, 100000, 50000}, {0, 70000, 70000},
                        {198976, 1024, 1024}};
  for (const auto& c : cases) {
    Bytes out(c.want, 0xEE);
    ASSERT_EQ(file.ReadAt(c.at, out), c.got) << c.at;
    for (std::int64_t i = 0; i < c.got; ++i)
      ASSERT_EQ(out[static_cast<std::size_t>(i)], data[static_cast<std::size_t>(c.at + i)]) << c.at << "+" << i;
  }
  Bytes out(16);
  EXPECT_EQ(file.ReadAt(-1, out), -1);
}

Bytes Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::size_t Entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A received file has no name in the folder while it is written; it replaces the old file only
// when committed and accepted by the caller's check, which sees the whole file.
TEST(TransferFileTest, ReceivedFileTakesItsNameOnlyWhenCommittedAndAccepted) {
  testing::TempDir dir;
  const Bytes fresh = {'n', 'e', 'w', '!'};
  struct Case {
    const char* what;
    bool commit;
    int check;  // -1 none, 0 refuses, 1 accepts
    bool replaced;
  } const cases[] = {{"closed", false, -1, false},
                     {"committed", true, -1, true},
                     {"refused", true, 0, false},
                     {"accepted", true, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir / "f", std::ios::binary) << "old";
    TransferFile file;
    ASSERT_TRUE(file.CreateFor(dir / "f"));
    ASSERT_TRUE(file.WriteAt(0, fresh));
    EXPECT_EQ(Entries(dir.path()), 1u);
    Bytes seen;
    ReceiveCheck check;
    if (c.check >= 0)
      check = [&](const fs::path& p) {
        seen = Contents(p);
        return c.check == 1;
      };
    if (c.commit) {
      EXPECT_EQ(file.Commit(check), c.check == 0 ? TransferFile::Outcome::refused : TransferFile::Outcome::committed);
    } else {
      file.Close();
    }
    if (c.check >= 0) {
      EXPECT_EQ(seen, fresh);
    }
    EXPECT_EQ(Contents(dir / "f"), c.replaced ? fresh : Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(Entries(dir.path()), 1u);
  }
}

// Hidden temporary files are removed by the next receive into their folder once their writer
// has died (no one holds their lock); a living writer's file and other names stay.
TEST(TransferFileTest, StaleHiddenTemporaryFilesGoAtTheNextReceive) {
  testing::TempDir dir;
  const char* stale[] = {".f.4242-0.part", ".a.b.1-23.part"};
  const char* kept[] = {".f.4242.part", "f.1-2.part", ".f.x-1.part", "notes.txt"};
  for (const char* n : stale) std::ofstream(dir / n) << "x";
  for (const char* n : kept) std::ofstream(dir / n) << "x";
  std::ofstream(dir / ".live.77-0.part") << "x";
  int live = ::open((dir / ".live.77-0.part").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  TransferFile file;
  ASSERT_TRUE(file.CreateFor(dir / "g"));
  for (const char* n : stale) EXPECT_FALSE(fs::exists(dir / n)) << n;
  for (const char* n : kept) EXPECT_TRUE(fs::exists(dir / n)) << n;
  EXPECT_TRUE(fs::exists(dir / ".live.77-0.part"));
  ::close(live);
}

TEST(TransferFileTest, FailuresKeepTheSystemsReason) {
  testing::TempDir dir;
  TransferFile file;
  EXPECT_FALSE(file.OpenForReading(dir / "absent"));
  EXPECT_EQ(file.error(), ENOENT);
  EXPECT_FALSE(file.OpenForReading(dir.path()));
  EXPECT_EQ(file.error(), EISDIR);
  EXPECT_FALSE(file.CreateFor(dir / "no-folder" / "f"));
  EXPECT_EQ(file.error(), ENOENT);
}

}  // namespace
}  // namespace qv
