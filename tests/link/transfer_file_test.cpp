// The file of a transfer: a file being sent is read at any position the receiver asks for,
// through the read-ahead block; a received one replaces its final name only when whole.
#include "link/transfer_file.h"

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

TEST(TransferFileTest, ReceivedFileTakesItsNameOnlyWhenCommitted) {
  testing::TempDir dir;
  std::ofstream(dir / "f", std::ios::binary) << "old";
  const Bytes fresh = {'n', 'e', 'w', '!'};
  for (bool commit : {false, true}) {
    TransferFile file;
    ASSERT_TRUE(file.CreateFor(dir / "f"));
    ASSERT_TRUE(file.WriteAt(0, fresh));
    if (commit) {
      EXPECT_TRUE(file.Commit());
    } else {
      file.Close();
    }
    std::ifstream in(dir / "f", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), commit ? fresh : Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace qv
