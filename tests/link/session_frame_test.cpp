// The session frame, its checksum, the splitting of a received text, and the file facts of an
// offer (checksum, date text, stamp): everything of the session that needs no line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "link/file_stamp.h"
#include "link/session_args.h"
#include "link/session_frame.h"
#include "platform/serial/unique_fd.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(TextChecksum, KnownValues) {
  EXPECT_EQ(text_checksum(""), 0);
  EXPECT_EQ(text_checksum("abc"), 0x3D65);
  // The frame of "who" ends with 2Dh 0Bh; "who 005 PRICES" with 13h 83h, an XOFF.
  EXPECT_EQ(text_checksum("who"), 0x0B2D);
  // The sum goes out low byte first, so 8313h puts the 13h ahead. The session test sends this same
  // text over a line to show that it arrives.
  EXPECT_EQ(text_checksum("who 005 PRICES"), 0x8313);
}

TEST(SessionFrame, MarkersAroundTheText) {
  // The literal is split before END: because the hex escape would take the E as one more digit.
  // The frame ends at this marker; the two checksum bytes are not part of it and are appended by
  // the sender.
  EXPECT_EQ(frame_of("who"), std::string("\x1BMSG:who\r\x1B" "END:"));
  EXPECT_EQ(message_text("recv", {"A.DAT", "B.DAT", "Y"}), "recv A.DAT B.DAT Y");
  // The arguments end at the first empty one.
  EXPECT_EQ(message_text("iam", {"QVSTORE1", "", "never"}), "iam QVSTORE1");
  EXPECT_EQ(message_text("send", {}), "send");
}

// Runs split_args on a private, terminated copy of the text. The tokens are pointers into that
// copy, so they are turned into strings before it goes.
std::vector<std::string> split(std::string text, std::size_t capacity, std::size_t* count = nullptr) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  std::vector<char*> tokens(capacity, nullptr);
  std::size_t n = split_args(buf.data(), tokens);
  if (count != nullptr) *count = n;
  std::vector<std::string> out;
  // The count can be larger than the capacity, so both limits are needed to stay inside the array.
  for (std::size_t i = 0; i < n && i < capacity; ++i) out.emplace_back(tokens[i]);
  return out;
}

TEST(SplitArgs, TheOfferTextAsTheSenderWritesIt) {
  // Runs of blanks count as one separator, and the blank at the end starts no seventh token. The
  // quotes keep the date together with its blanks and line feed.
  const std::string text = "fi POS\\PRICES.DAT 1234  -32348  \"Fri Jan 05 10:11:12 2024\n\" -1234 ";
  std::size_t n = 0;
  auto t = split(text, 10, &n);
  ASSERT_EQ(n, 6u);
  EXPECT_EQ(t[0], "fi");
  EXPECT_EQ(t[1], "POS\\PRICES.DAT");
  EXPECT_EQ(t[2], "1234");
  EXPECT_EQ(t[3], "-32348");
  EXPECT_EQ(t[4], "Fri Jan 05 10:11:12 2024\n");
  EXPECT_EQ(t[5], "-1234");
}

TEST(SplitArgs, Cases) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"  who  005   PRICES ", {"who", "005", "PRICES"}},
      {"a \"", {"a"}},                     // a quote as the last character gives no token
      {"a\"b c", {"a\"b", "c"}},           // a quote inside a token means nothing
      {"\"one two\"three", {"one two", "three"}},
      {"\"\" x", {"", "x"}},
      {"\"open to the end", {"open to the end"}},
      {"tab\tis\tno\tblank", {"tab\tis\tno\tblank"}},
  };
  // A capacity of 10 is more than any row needs, so only the splitting rules decide the result.
  for (const auto& c : cases) EXPECT_EQ(split(c.text, 10), c.tokens) << '"' << c.text << '"';
}

TEST(SplitArgs, MoreTokensThanPlaceAreCountedNotStored) {
  std::size_t n = 0;
  auto t = split("a b c d e", 3, &n);
  // The result is the number found, not the number stored: 5 against 3 places. A caller compares
  // it with its capacity to notice the surplus.
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(t, (std::vector<std::string>{"a", "b", "c"}));
}

class FileFacts : public ::testing::Test {
 protected:
  serial::UniqueFd file_of(const std::string& bytes, const char* name = "f.txt") {
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before it is opened again.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return serial::UniqueFd(::open((dir_ / name).c_str(), O_RDWR));
  }
  qv::testing::TempDir dir_;
};

TEST_F(FileFacts, ChecksumReadsTheText) {
  // The descriptor is a temporary too, and stays open until the whole expression has been
  // evaluated.
  const int lf = file_checksum(file_of("line one\nline two\n").get());
  EXPECT_EQ(lf, text_checksum("line one\nline two\n"));
  // CR LF counts as a single LF, so both line-end styles give the same sum.
  EXPECT_EQ(file_checksum(file_of("line one\r\nline two\r\n").get()), lf);
  // Reading stops at the first 1Ah: what follows does not count.
  EXPECT_EQ(file_checksum(file_of(std::string("line one\nline two\n\x1A" "anything", 27)).get()), lf);
  EXPECT_EQ(file_checksum(file_of("").get()), 0);
  // Across the read blocks.
  std::string big(200000, 'x');
  EXPECT_EQ(file_checksum(file_of(big).get()), text_checksum(big));
}

TEST_F(FileFacts, ChecksumKeepsThePosition) {
  auto fd = file_of("abcdef");
  ASSERT_EQ(::lseek(fd.get(), 3, SEEK_SET), 3);
  // The sum covers all six bytes although the position is 3, and the position is 3 again
  // afterwards: a caller can ask in the middle of a read.
  EXPECT_EQ(file_checksum(fd.get()), text_checksum("abcdef"));
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 3);
  // A failed read gives -1, which differs from the 0 of an empty file.
  EXPECT_EQ(file_checksum(-1), -1);
}

std::time_t local_time(int year, int month, int day, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  // Lets mktime decide whether daylight saving time applies, so the expected values hold in the
  // zone the test runs in.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST(OfferDate, DayOfMonthHasTwoDigits) {
  EXPECT_EQ(offer_date_text(local_time(2024, 1, 5, 9, 8, 7)), "Fri Jan 05 09:08:07 2024\n");
  EXPECT_EQ(offer_date_text(local_time(1999, 12, 31, 23, 59, 58)), "Fri Dec 31 23:59:58 1999\n");
}

TEST(OfferDate, TheSecondsNeverCount) {
  const std::string offered = "Fri Jan 05 09:08:07 2024\n";
  EXPECT_TRUE(same_offer_time(offered, "Fri Jan 05 09:08:07 2024\n"));
  EXPECT_TRUE(same_offer_time(offered, "Fri Jan 05 09:08:44 2024\n"));
  EXPECT_TRUE(same_offer_time("FRI JAN 05 09:08:07 2024\n", "Fri Jan 05 09:08:44 2024\n"));
  EXPECT_FALSE(same_offer_time(offered, "Fri Jan 05 09:09:07 2024\n"));
  // Apart from case and seconds the texts are compared as they stand, not as dates: a day padded
  // with a blank, or a missing line feed, makes them differ.
  EXPECT_FALSE(same_offer_time(offered, "Fri Jan  5 09:08:07 2024\n"));
  EXPECT_FALSE(same_offer_time(offered, "Fri Jan 05 09:08:07 2024"));
}

TEST_F(FileFacts, StampKeepsEvenSeconds) {
  auto fd = file_of("x");
  ASSERT_EQ(set_file_stamp(fd.get(), "Fri Jan 05 09:08:07 2024\n"), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd.get(), &st), 0);
  // Second 7 is rounded down to 6. The text read back thus differs from the offer by a second,
  // which same_offer_time ignores.
  EXPECT_EQ(st.st_mtime, local_time(2024, 1, 5, 9, 8, 6));
  EXPECT_EQ(offer_date_text(st.st_mtime), "Fri Jan 05 09:08:06 2024\n");
}

TEST_F(FileFacts, StampRefusesWhatIsNoDate) {
  auto fd = file_of("x");
  struct stat before {};
  ASSERT_EQ(::fstat(fd.get(), &before), 0);
  // In order: nothing at all, no year, no such month, day and hour out of range, and the two years
  // next to the DOS date range of 1980 to 2107.
  for (const char* bad : {"", "Fri Jan 05 09:08:07", "Fri Foo 05 09:08:07 2024\n", "Fri Jan 32 09:08:07 2024\n",
                          "Fri Jan 05 25:08:07 2024\n", "Fri Jan 05 09:08:07 1979\n", "Fri Jan 05 09:08:07 2108\n"}) {
    EXPECT_EQ(set_file_stamp(fd.get(), bad), -1) << bad;
  }
  struct stat after {};
  ASSERT_EQ(::fstat(fd.get(), &after), 0);
  // A refusal leaves the old time in place; no part of a bad date is applied.
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_EQ(set_file_stamp(-1, "Fri Jan 05 09:08:07 2024\n"), -1);
}

}  // namespace
}  // namespace qv
