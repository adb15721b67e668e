// The file offer between two ends on the line simulator: which files move, which names are
// refused, and that a received file replaces the old one only when it is whole and as offered.
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "link/file_offer.h"
#include "link/file_stamp.h"
#include "link/session_frame.h"
#include "link/zm_receive.h"
#include "link/zmodem_transfers.h"
#include "platform/serial/unique_fd.h"
#include "tests/link/two_ends.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

// A fixed local time, so that the minute a test moves a stamp across is known.
std::time_t at(int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  // -1 lets mktime work out whether daylight saving applies on that day; a fixed 0 or 1 could
  // shift the hour.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

void write_file(const fs::path& p, const std::string& bytes, std::time_t mtime) {
  fs::create_directories(p.parent_path());
  // The temporary stream is closed at the end of this statement. The stamp has to be set after
  // that, or the write itself would move the time to now.
  std::ofstream(p, std::ios::binary) << bytes;
  timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::time_t mtime_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// The names in a folder, sub-folders included: what a test may find there afterwards.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  // The iterator throws when the folder is missing, so `dir` must exist even where no names are
  // expected in it.
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

class FileOfferTest : public TwoEnds {
 protected:
  fs::path hub_file(const std::string& rel) const { return dir_ / "hub" / rel; }
  fs::path store_file(const std::string& rel) const { return dir_ / "store" / rel; }

  // The hub offers `local` under `remote`; the store takes it.
  void hub_offers(std::string_view local, std::string_view remote) {
    // The first function given to run() is the hub's half and the second the store's, also in the
    // tests where the store is the one that offers.
    run([&] { offered_ = offer_file(hub_, local, remote); }, [&] { accepted_ = accept_file(store_); });
  }

  status_code offered_ = 99;
  status_code accepted_ = 99;
};

const std::string text_lf = "PRICES\nline two\nline three\n";
// The same three lines, but 30 bytes against 27, so the two versions differ in size as well as in
// content.
const std::string text_crlf = "PRICES\r\nline two\r\nline three\r\n";

// A file stays where it is when size, checksum and stamp agree to the minute; a difference in one
// of them is enough to move it. The "another checksum" row keeps the size at 27 bytes and the
// stamp equal, so that the checksum alone decides.
TEST_F(FileOfferTest, WhatMovesAndWhatStays) {
  struct Case {
    const char* name;
    std::string hub_bytes;
    std::time_t hub_time;
    const char* store_bytes;  // null: no file at the store
    std::time_t store_time;
    bool moves;
  } cases[] = {
      {"the same file", text_lf, at(10, 11, 12), text_lf.c_str(), at(10, 11, 12), false},
      {"only the seconds differ", text_lf, at(10, 11, 59), text_lf.c_str(), at(10, 11, 0), false},
      {"another size", text_lf + "more\n", at(10, 11, 12), text_lf.c_str(), at(10, 11, 12), true},
      {"another minute", text_lf, at(10, 12, 12), text_lf.c_str(), at(10, 11, 12), true},
      {"another day", text_lf, at(10, 11, 12) + 86400, text_lf.c_str(), at(10, 11, 12), true},
      {"another checksum", "PRICES\nline TWO\nline three\n", at(10, 11, 12), text_lf.c_str(), at(10, 11, 12), true},
      {"CR LF here, LF there", text_lf, at(10, 11, 12), text_crlf.c_str(), at(10, 11, 12), true},
      {"none at the store", text_lf, at(10, 11, 13), nullptr, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line();
    write_file(hub_file("PRICES.DAT"), c.hub_bytes, c.hub_time);
    // Clears what the case before left behind, so that a row with null store_bytes really starts
    // without a file.
    fs::remove(store_file("PRICES.DAT"));
    if (c.store_bytes != nullptr) write_file(store_file("PRICES.DAT"), c.store_bytes, c.store_time);
    hub_offers("PRICES.DAT", "PRICES.DAT");
    if (c.moves) {
      EXPECT_EQ(offered_, 0);
      EXPECT_GE(accepted_, 0);
      EXPECT_EQ(read_file(store_file("PRICES.DAT")), c.hub_bytes);
      // The offered time, kept to even seconds.
      EXPECT_EQ(mtime_of(store_file("PRICES.DAT")), c.hub_time / 2 * 2);
      EXPECT_EQ(last_transfer_bytes(hub_), static_cast<std::int32_t>(c.hub_bytes.size()));
      EXPECT_EQ(last_transfer_bytes(store_), static_cast<std::int32_t>(c.hub_bytes.size()));
    } else {
      EXPECT_EQ(offered_, 0);
      EXPECT_EQ(accepted_, 6);  // the acknowledged "no_send"
      // A file that is not moved keeps its own stamp too: with 10:11:59 offered against 10:11:00,
      // the store stays at 10:11:00.
      EXPECT_EQ(mtime_of(store_file("PRICES.DAT")), c.store_time);
      EXPECT_EQ(last_transfer_bytes(store_), 0);
    }
    // Comparing the whole listing also catches a partial or temporary file left beside the real
    // one.
    EXPECT_EQ(names_in(dir_ / "store"), std::vector<std::string>{"PRICES.DAT"});
    // The receive name and stamp must be empty again whether or not the file moved.
    EXPECT_EQ(receive_name[0], '\0');
    EXPECT_EQ(store_.receive_stamp[0], '\0');
    close_line();
  }
}

TEST_F(FileOfferTest, AFileTheOfferingSideLacksIsNotFoundAtBothEnds) {
  line();
  hub_offers("NONE.DAT", "NONE.DAT");
  // The offering side finds the file missing, and the accepting side ends with the same code.
  EXPECT_EQ(offered_, -52);
  EXPECT_EQ(accepted_, -52);
}

TEST_F(FileOfferTest, AnEmptyFileIsCreatedAndStampedWithoutATransfer) {
  line();
  write_file(hub_file("EMPTY.DAT"), "", at(8, 0, 5));
  write_file(store_file("EMPTY.DAT"), "old contents", at(7, 0, 0));
  hub_offers("EMPTY.DAT", "EMPTY.DAT");
  EXPECT_EQ(offered_, 0);
  EXPECT_GE(accepted_, 0);
  EXPECT_EQ(read_file(store_file("EMPTY.DAT")), "");
  // The odd second is dropped here as well, 8:00:05 becoming 8:00:04, although no transfer carried
  // the file.
  EXPECT_EQ(mtime_of(store_file("EMPTY.DAT")), at(8, 0, 4));
  EXPECT_EQ(names_in(dir_ / "store"), std::vector<std::string>{"EMPTY.DAT"});
  // No ZMODEM frame crossed the line.
  EXPECT_EQ(sim_->log().received_by("store").find("*\x18"), std::string::npos);
}

TEST_F(FileOfferTest, NamesWithDrivesAndFoldersStayInsideTheFolder) {
  line();
  write_file(hub_file("POS/PRICES.DAT"), text_lf, at(9, 0, 0));
  // The folder has to be there beforehand: a name in a folder the store lacks is refused, as the
  // NOSUCH case of the next test shows.
  fs::create_directories(store_file("pos"));
  // The drive and the leading backslash count for nothing, so both names are looked up below each
  // side's own folder.
  hub_offers("\\POS\\PRICES.DAT", "C:\\POS\\PRICES.DAT");
  EXPECT_EQ(offered_, 0);
  EXPECT_GE(accepted_, 0);
  // The store's own folder of that name, found without regard to case.
  EXPECT_EQ(read_file(store_file("pos/PRICES.DAT")), text_lf);
}

TEST_F(FileOfferTest, TheReceivingSideRefusesNamesThatLeaveItsFolder) {
  // 78 characters in all: 4 for the folder, 70 for the name and 4 for the extension.
  const std::string too_long = "POS\\" + std::string(70, 'L') + ".DAT";
  for (std::string remote : {"..\\OUT.DAT", "C:\\..\\OUT.DAT", "\\POS\\..\\..\\OUT.DAT", "PRN", "POS\\CON.DAT",
                             "NOSUCH\\X.DAT", "C:\\", too_long.c_str()}) {
    SCOPED_TRACE(remote);
    line();
    // With POS in place, POS\CON.DAT and the overlong name are refused for what they are and not
    // for a missing folder.
    fs::create_directories(store_file("POS"));
    write_file(hub_file("A.DAT"), text_lf, at(9, 0, 0));
    hub_offers("A.DAT", remote);
    EXPECT_EQ(offered_, -51) << "bad_path";
    EXPECT_EQ(accepted_, -39);
    EXPECT_EQ(names_in(dir_ / "store"), std::vector<std::string>{"POS"});
    // This is where the names that climb with ".." would land, one level above the store's folder.
    EXPECT_FALSE(fs::exists(dir_ / "OUT.DAT"));
    close_line();
  }
}

TEST_F(FileOfferTest, TheOfferingSideRefusesNamesThatLeaveItsFolder) {
  // The file really exists above the hub's folder, so the -52 below comes from refusing the name
  // and not from a failed search. The hub reports both with the same code.
  write_file(dir_ / "SECRET.DAT", "secret", at(9, 0, 0));
  for (const char* local : {"..\\SECRET.DAT", "C:\\..\\SECRET.DAT", "CON", "\\"}) {
    SCOPED_TRACE(local);
    line();
    hub_offers(local, "SECRET.DAT");
    EXPECT_EQ(offered_, -52) << "fnf";
    EXPECT_EQ(accepted_, -52);
    EXPECT_TRUE(names_in(dir_ / "store").empty());
    close_line();
  }
}

TEST_F(FileOfferTest, TheHubTakesOnlyTheNameItAskedFor) {
  line();
  write_file(store_file("B.DAT"), text_lf, at(9, 0, 0));
  // The roles are swapped: the hub accepts and passes the name it wants, while the store offers
  // B.DAT. The mismatch gives both ends -51.
  run([&] { accepted_ = accept_file(hub_, "a.dat"); }, [&] { offered_ = offer_file(store_, "B.DAT", "B.DAT"); });
  EXPECT_EQ(accepted_, -51);
  EXPECT_EQ(offered_, -51) << "bad_path";
  EXPECT_TRUE(names_in(dir_ / "hub").empty());

  // The name asked for, in another case, is the same name.
  close_line();
  line();
  run([&] { accepted_ = accept_file(hub_, "b.dat"); }, [&] { offered_ = offer_file(store_, "B.DAT", "B.DAT"); });
  EXPECT_EQ(offered_, 0);
  EXPECT_GE(accepted_, 0);
  EXPECT_EQ(read_file(hub_file("B.DAT")), text_lf);
}

TEST_F(FileOfferTest, AFailedTransferKeepsTheOldFileAndItsStamp) {
  line();
  write_file(hub_file("BIG.DAT"), std::string(50000, 'n'), at(9, 0, 0));
  write_file(store_file("BIG.DAT"), "old", at(7, 30, 0));
  // The store's operator presses Escape as soon as the data flow, and says yes.
  set_key_hooks([] { return on_store_; }, [] { return 27; });
  // 1 is the answer confirm_abort() gives for 'y'.
  set_abort_prompt_hook([] { return 1; });
  hub_offers("BIG.DAT", "BIG.DAT");
  EXPECT_LT(offered_, 0);
  EXPECT_EQ(accepted_, -1);
  // Old contents, old stamp and a listing with one name together show that the incoming data did
  // not touch the file and left nothing beside it.
  EXPECT_EQ(read_file(store_file("BIG.DAT")), "old");
  EXPECT_EQ(mtime_of(store_file("BIG.DAT")), at(7, 30, 0));
  EXPECT_EQ(names_in(dir_ / "store"), std::vector<std::string>{"BIG.DAT"});
  EXPECT_EQ(last_transfer_bytes(store_), 0);
}

TEST_F(FileOfferTest, AFileUnlikeItsOfferIsNotTaken) {
  // An offer whose checksum is not that of the file that then comes.
  line();
  write_file(hub_file("A.DAT"), text_lf, at(9, 0, 0));
  write_file(store_file("A.DAT"), "old", at(7, 30, 0));
  // The hub's half is played by hand, since offer_file would send the true checksum. It keeps the
  // order of a real exchange: the offer, the store's "send", the acknowledgement, then the ZMODEM
  // data.
  run(
      [&] {
        const std::string size = std::to_string(text_lf.size()) + " ";
        const std::string time = "\"" + offer_date_text(at(9, 0, 0)) + "\"";
        // One more than the true sum, while name, size and time are right, so the checksum is what
        // gives the file away. The cast keeps it a signed 16-bit number: a true sum of 32767 would
        // be sent as -32768.
        const std::string sum = std::to_string(static_cast<std::int16_t>(text_checksum(text_lf) + 1)) + " ";
        ASSERT_EQ(send_command(hub_, "fi", {"A.DAT", size, "-32348 ", time, sum}), 6);
        std::array<char, session_buffer_size> answer{};
        ASSERT_EQ(receive_command(hub_, answer), 0);
        // The store holds other contents, so it asks for the file; it can find the wrong sum only
        // once the data has come.
        ASSERT_STREQ(answer.data(), "send");
        send_ack_burst(*hub_port_);
        offered_ = zmodem_send(*hub_port_, hub_file("A.DAT").string());
      },
      [&] { accepted_ = accept_file(store_); });
  EXPECT_EQ(offered_, -42) << "the store stops the transfer it will not take";
  EXPECT_EQ(accepted_, -51);
  EXPECT_EQ(read_file(store_file("A.DAT")), "old");
  EXPECT_EQ(mtime_of(store_file("A.DAT")), at(7, 30, 0));
  EXPECT_EQ(names_in(dir_ / "store"), std::vector<std::string>{"A.DAT"});
}

TEST_F(FileOfferTest, TheWordMustBeFi) {
  line();
  // The five fields have the shape of a proper offer, which leaves the word as the thing to
  // refuse.
  run([&] { send_command(hub_, "fx", {"A.DAT", "3 ", "0 ", "\"Thu Mar 07 09:00:00 2024\n\"", "0 "}); },
      [&] { accepted_ = accept_file(store_); });
  EXPECT_EQ(accepted_, -51);
  EXPECT_TRUE(names_in(dir_ / "store").empty());
}

}  // namespace
}  // namespace qv::testing
