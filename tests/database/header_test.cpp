// The index header: golden bytes of a new file, the naming rule, opening without destroying,
// the header checks and the file-number check.
#include <gtest/gtest.h>

#include "database/engine.h"
#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

// Checks what an open makes of the files it finds: a fresh index is compared byte for byte, and
// changed, renamed or missing files must give a slot or a status without harm to what is there.
// Most header tests make the small file, close it, edit the index bytes at fixed offsets and open
// it again. Those offsets follow from the two fields and one key defined here, so a change to the
// definitions shifts them. The last tests cover file numbers, the count of open files and status
// names.
class Header : public DbTest {
 protected:
  // ID takes bytes 0 to 4 and COUNT bytes 5 and 6, which gives the record length of 7 passed to
  // the open. The entry with a null name ends the list, so the header counts two fields.
  std::array<field_definition, 3> f2_{{{"ID", FT_TEXT, 5, 0, {0, 0}},
                                        {"COUNT", FT_INT16, 2, 5, {0, 0}},
                                        {nullptr, 0, 0, 0, {0, 0}}}};
  // One key over the five bytes of ID; the entry that starts with -1 ends the list.
  std::array<key_definition, 2> k2_{{{1, 0, {0}, {5}, {0}}, {-1, 0, {0}, {0}, {0}}}};
  int open_small(int flags = 33) {
    init_file("", nullptr, nullptr, 1);
    return open_file(base("SMALL").c_str(), 7, k2_.data(), f2_.data(), flags, 1);
  }
};

TEST_F(Header, NewFileHasTheGoldenBytes) {
  int s = open_small();
  ASSERT_GE(s, 0);
  ASSERT_EQ(close_file(s), 0);
  auto b = slurp(tmp_ / "SMALL.IDX");
  // The fixed part takes 24 bytes, the two field records 26 each (a 20-byte name and three words)
  // and the key 36, which makes 112. The root node adds 454.
  ASSERT_EQ(b.size(), 566u);
  std::vector<std::uint8_t> want(112, 0);
  std::memcpy(want.data(), "NORBASE121", 10);
  put_i16(want, 10, 50);
  put_i16(want, 12, 7);
  put_i16(want, 14, 20);
  put_i16(want, 16, 2);
  put_i16(want, 18, 1);
  put_i32(want, 20, -1);
  std::memcpy(want.data() + 24, "ID", 2);
  put_i16(want, 44, 0), put_i16(want, 46, 0), put_i16(want, 48, 5);
  std::memcpy(want.data() + 50, "COUNT", 5);
  put_i16(want, 70, 1), put_i16(want, 72, 5), put_i16(want, 74, 2);
  put_i16(want, 76, 0), put_i16(want, 78, 5), put_i16(want, 80, 0), put_i16(want, 82, 0), put_i16(want, 84, 0);
  put_i32(want, 86, -1);
  put_i32(want, 90, 112);
  put_i16(want, 94, 0), put_i16(want, 96, 2), put_i16(want, 98, 1), put_i16(want, 100, 1), put_i16(want, 102, 0);
  put_i32(want, 104, -1);
  put_i32(want, 108, -1);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 112), want);
  // The empty root leaf: 4 + 50 x 9 zero bytes.
  EXPECT_TRUE(std::all_of(b.begin() + 112, b.end(), [](std::uint8_t c) { return c == 0; }));
  EXPECT_EQ(slurp(tmp_ / "SMALL.DAT").size(), 0u);
  EXPECT_FALSE(fs::exists(tmp_ / "SMALL.MEM"));
}

TEST_F(Header, FileNamesFollowTheNamingRule) {
  auto n = build_file_names("QVSTORES");
  EXPECT_EQ(n.data, "QVSTORES.DAT");
  EXPECT_EQ(n.index, "QVSTORES.IDX");
  EXPECT_EQ(n.memo, "QVSTORES.MEM");
  // An extension in the given name is kept for the data file only; the index and memo names
  // replace it. A bare trailing dot counts as no extension, and a dot in a folder name is not
  // taken for one.
  n = build_file_names("A.X");
  EXPECT_EQ(n.data, "A.X");
  EXPECT_EQ(n.index, "A.IDX");
  EXPECT_EQ(n.memo, "A.MEM");
  n = build_file_names("A.");
  EXPECT_EQ(n.data, "A.DAT");
  EXPECT_EQ(n.index, "A.IDX");
  n = build_file_names("dir.d/NAME");
  EXPECT_EQ(n.data, "dir.d/NAME.DAT");
  EXPECT_EQ(n.index, "dir.d/NAME.IDX");
}

TEST_F(Header, FilesMadeWithOtherCaseAreOpenedNotRecreated) {
  int s = open_items();
  ASSERT_GE(s, 0);
  item a("A1", 1, "first");
  ASSERT_EQ(add_rec(s, a.span()), 0);
  ASSERT_EQ(close_file(s), 0);
  fs::rename(tmp_ / "ITEMS.DAT", tmp_ / "items.dat");
  fs::rename(tmp_ / "ITEMS.IDX", tmp_ / "Items.Idx");
  s = open_items();
  ASSERT_GE(s, 0);
  item r;
  ASSERT_EQ(first_rec(s, r.span()), 0);
  EXPECT_EQ(r.text(), "first");
  ASSERT_EQ(close_file(s), 0);
  // Had the open missed the renamed files, it could have made new ones under the upper-case names.
  EXPECT_FALSE(fs::exists(tmp_ / "ITEMS.DAT"));
  EXPECT_FALSE(fs::exists(tmp_ / "ITEMS.IDX"));
}

TEST_F(Header, MissingIndexBesideDataDestroysNothing) {
  int s = open_items();
  ASSERT_GE(s, 0);
  item a("A1", 1, "keep me");
  ASSERT_EQ(add_rec(s, a.span()), 0);
  ASSERT_EQ(close_file(s), 0);
  auto data = slurp(tmp_ / "ITEMS.DAT");
  fs::remove(tmp_ / "ITEMS.IDX");
  // The open must refuse here: a new, empty index would hide the record still in the data file.
  EXPECT_EQ(open_items(), IOIDXOPEN);
  EXPECT_EQ(slurp(tmp_ / "ITEMS.DAT"), data);
  EXPECT_FALSE(fs::exists(tmp_ / "ITEMS.IDX"));
}

TEST_F(Header, MissingDataBesideIndexDestroysNothing) {
  int s = open_items();
  ASSERT_GE(s, 0);
  ASSERT_EQ(close_file(s), 0);
  auto index = slurp(tmp_ / "ITEMS.IDX");
  fs::remove(tmp_ / "ITEMS.DAT");
  EXPECT_EQ(open_items(), IODATPERM);
  EXPECT_EQ(slurp(tmp_ / "ITEMS.IDX"), index);
  EXPECT_FALSE(fs::exists(tmp_ / "ITEMS.DAT"));
}

TEST_F(Header, CreateAnewDeletesOnlyWhenAsked) {
  int s = open_items();
  item a("A1", 1);
  ASSERT_EQ(add_rec(s, a.span()), 0);
  ASSERT_EQ(close_file(s), 0);
  // With 34 the open starts the files afresh, so A1 is gone and the first read meets the end of
  // the file.
  s = open_items(34);
  ASSERT_GE(s, 0);
  item r;
  EXPECT_EQ(first_rec(s, r.span()), IOEOF);
}

TEST_F(Header, DamagedHeadersGiveStatuses) {
  int s = open_small();
  ASSERT_EQ(close_file(s), 0);
  auto good = slurp(tmp_ / "SMALL.IDX");
  // Each case starts from the good bytes, so damage does not add up. The engine is reset before
  // each open, so a slot left over from the case before cannot affect the result, which is a slot
  // number or a negative status.
  auto with = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    auto b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    spit(tmp_ / "SMALL.IDX", b);
    abandon_all();
    install_driver(1);
    return open_small();
  };
  EXPECT_EQ(with(0, {'M'}), IOBADOPEN);
  EXPECT_EQ(with(6, {'X'}), IOBADOPEN);
  EXPECT_EQ(with(7, {'1', '3', '0'}), IOBADOPEN);
  EXPECT_EQ(with(10, {1, 0}), IOERROR);                  // one element per node
  EXPECT_EQ(with(16, {3, 0}), IOFLDDEF);                 // one field too many
  EXPECT_EQ(with(18, {2, 0}), IOKEYDEF);                 // key count
  // COUNT would start at 64 in a record of 7 bytes.
  EXPECT_EQ(with(72, {0x40, 0}), IOFLDDEF);              // field beyond the record
  // The low byte comes first, so this is 4080, past the 566 bytes of the file.
  EXPECT_EQ(with(90, {0xF0, 0x0F, 0, 0}), IOIDXREAD);    // root beyond the file
  EXPECT_EQ(with(112 + 2, {60, 0}), IOIDXREAD);          // root holding more than 50
  EXPECT_EQ(with(10, {0xFF, 0x7F}), IOERROR);            // nodes too large
  EXPECT_EQ(good, good);
  EXPECT_EQ(with(0, {'N'}), 0);  // the good file still opens
}

TEST_F(Header, IntegerTypesOneAndTwoAreInterchangeable) {
  int s = open_small();
  ASSERT_EQ(close_file(s), 0);
  auto b = slurp(tmp_ / "SMALL.IDX");
  put_i16(b, 70, 2);  // COUNT stored as type 2
  spit(tmp_ / "SMALL.IDX", b);
  EXPECT_GE(open_small(), 0);
}

TEST_F(Header, Version120HeaderIsReadWithDetectedNameLength) {
  // The same file in the old layout: no NAMELEN word, everything below moves up by 2.
  int s = open_small();
  ASSERT_EQ(close_file(s), 0);
  auto b = slurp(tmp_ / "SMALL.IDX");
  std::vector<std::uint8_t> old = b;
  // Cutting bytes 14 and 15 moves the chain head from 20 to 18 and the first field name from 24 to
  // 22. The other file positions in this header are -1, so only the root's has to be corrected.
  old.erase(old.begin() + 14, old.begin() + 16);
  old[9] = '0';
  put_i32(old, 88, 110);  // root field moved up by 2; the root node too
  spit(tmp_ / "SMALL.IDX", old);
  s = open_small();
  ASSERT_GE(s, 0);
  EXPECT_EQ(detail::F(s).namelen, 20);
  EXPECT_STREQ(detail::F(s).version, "120");
  EXPECT_EQ(detail::F(s).chain_place, 18);
  EXPECT_TRUE(check_integrity(s).empty());
  ASSERT_EQ(close_file(s), 0);
  // A name not followed by a NUL or a fitting field record cannot be measured.
  auto bad = old;
  // The first name starts at 22 here, so ID itself survives, while its zero padding and the field
  // record behind it are overwritten.
  std::memset(bad.data() + 24, 'Z', 40);
  spit(tmp_ / "SMALL.IDX", bad);
  EXPECT_EQ(open_small(), IOCONFIG);
}

TEST_F(Header, FileNumberCheck) {
  std::array<std::uint8_t, 24> r{};
  EXPECT_EQ(op_first(0, r), IOERROR);  // not initialised
  ASSERT_EQ(op_init(-1, ""), 0);
  EXPECT_EQ(op_first(0, r), IOERROR);  // never opened
  EXPECT_EQ(op_first(8, r), IOERROR);
  EXPECT_EQ(op_first(-1, r), IOERROR);
  int s = open_items();
  ASSERT_GE(s, 0);
  // The end-of-file status shows that the number was accepted and the empty file was read; a
  // refused number gives IOERROR, as for the next slot.
  EXPECT_EQ(op_first(s, r), IOEOF);
  EXPECT_EQ(op_first(s + 1, r), IOERROR);
}

TEST_F(Header, LastCloseUninitialises) {
  int a = open_items(33, "A");
  int b = open_items(33, "B");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  fs::create_directories(tmp_ / "C.IDX");  // a folder where the index should be: the open fails
  EXPECT_LT(open_items(33, "C"), 0);
  EXPECT_EQ(close_file(a), 0);
  EXPECT_EQ(close_file(b), 0);
  // The failed open of C must not stay in the count, or closing A and B would not bring it back to
  // -1.
  EXPECT_EQ(detail::g.open_count, -1);
}

TEST(StatusName, NamesAndOthers) {
  EXPECT_STREQ(status_name(-5), "IONOKEY");
  EXPECT_STREQ(status_name(0), "IOGOOD");
  EXPECT_STREQ(status_name(-33), "IOINOLOCK");
  EXPECT_STREQ(status_name(-80), "IO_NO_ADMIN");
  EXPECT_STREQ(status_name(-90), "IOADD");
  // A value without a name is shown as its number.
  EXPECT_STREQ(status_name(7), "<stat=7>");
}

}  // namespace
}  // namespace qv::db::testing
