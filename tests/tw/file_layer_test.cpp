// The file layer: extensions forced on names, the error texts, and tw_error after each call,
// a full disk included.
#include <gtest/gtest.h>

#include "platform/pc/dos_files.h"
#include "tests/tw/tw_fixture.h"
#include "tw/file_calls.h"

namespace qv::tw {
namespace {

using testing::TwTest;

// Tests the name and text helpers as plain functions, then the file calls against the machine's
// DOS. Those calls need no installed copy: the fixture lays a data area over scratch memory, puts
// the file name in its field, passes far pointers into it and reads tw_error back after a call.
TEST(AssumeExt, ForcesTheDefaultExtension) {
  struct Case {
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {"demo", "demo.KEY"},
      {"demo.txt", "demo.KEY"},
      {"demo.", "demo.KEY"},
      {"..\\keys\\demo", "..\\keys\\demo.KEY"},
      {"..\\..\\demo.mac", "..\\..\\demo.KEY"},
      {"c:\\my.dir\\demo", "c:\\my.KEY"},  // a dot in a folder name cuts there
      {"", ".KEY"},
  };
  for (const auto& c : cases) EXPECT_EQ(assume_ext(c.name, key_ext), c.want) << c.name;
  EXPECT_EQ(assume_ext("table", macro_ext), "table.MAC");
}

TEST(AssumeExt, ANameMustFitItsFieldWithTheExtension) {
  const std::string fits(75, 'a'), too_long(76, 'a');  // 75 + ".KEY" + NUL = 80
  EXPECT_EQ(name_with_ext(fits, key_ext, 80), fits + ".KEY");
  EXPECT_EQ(name_with_ext(too_long, key_ext, 80), std::nullopt);
  // The length is judged after the old extension is cut: 76 letters, .KEY and the NUL make 81
  // bytes.
  EXPECT_EQ(name_with_ext(too_long + ".x", key_ext, 80), std::nullopt);
}

TEST(ErrorTable, TextsByCodeAndDiskErrorForTheRest) {
  EXPECT_EQ(error_text(0x02), "File not found");
  EXPECT_EQ(error_text(0x13), "Disk write protected");
  EXPECT_EQ(error_text(0x15), "Drive not ready");
  EXPECT_EQ(error_text(bad_time), "Invalid time, must be in HH:MM format");
  EXPECT_EQ(error_text(cancelled), "Disk error");
  EXPECT_EQ(error_text(disk_full), "Disk error");
  EXPECT_EQ(error_text(0x1234), "Disk error");
}

class FileCallsTest : public TwTest {
 protected:
  std::uint16_t seg_ = scratch(0x100);
  // Built from seg_, which therefore has to be declared before it.
  TwData d_{mem(), seg_};
  // The names share one field, so a pointer given earlier refers to the newest name.
  FarPtr name(const std::string& s) {
    d_.set_text(at::filename, s);
    return d_.far(at::filename.at);
  }
  std::uint16_t error() { return d_.get(at::tw_error); }
};

TEST_F(FileCallsTest, EachCallClearsTwErrorAndLeavesTheDosCode) {
  std::uint16_t h = _fopen(m(), d_, name("absent.key"));
  EXPECT_EQ(error(), 0x02);
  h = _fcreate(m(), d_, name("there.key"));
  EXPECT_EQ(error(), 0);
  mem().write_asciiz(d_.linear(at::key_file_buffer.at), "abc");
  EXPECT_EQ(_fwrite(m(), d_, h, d_.far(at::key_file_buffer.at), 3), 3);
  _fclose(m(), d_, h);
  EXPECT_EQ(error(), 0);
  _fclose(m(), d_, h);
  EXPECT_EQ(error(), 0x06);  // closed already
  h = _fopen(m(), d_, name("there.key"));
  // Fewer bytes than asked for is no error when reading: 3 of 10 come, then 0, and tw_error stays
  // 0.
  EXPECT_EQ(_fread(m(), d_, h, d_.far(at::dump_buffer.at), 10), 3);
  EXPECT_EQ(_fread(m(), d_, h, d_.far(at::dump_buffer.at), 10), 0);  // end of file
  EXPECT_EQ(error(), 0);
  _fclose(m(), d_, h);
}

TEST_F(FileCallsTest, AShortWriteOnAFullDiskIsAnError) {
  std::uint16_t h = _fcreate(m(), d_, name("full.key"));
  // Lowered after the create, so that only the write meets the limit. Two of four bytes fit, and
  // the smaller count is what becomes disk_full.
  m().dos().files().set_space_left(2);
  EXPECT_EQ(_fwrite(m(), d_, h, d_.far(at::key_file_buffer.at), 4), 2);
  EXPECT_EQ(error(), disk_full);
  _fclose(m(), d_, h);
  EXPECT_EQ(error(), 0);
}

}  // namespace
}  // namespace qv::tw
