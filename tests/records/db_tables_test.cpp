// The four tables: golden bytes of their new index files, creation and opening, the failure
// report, and what opening must never destroy.
#include "records/db_tables.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace qv::records {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so comparing against golden bytes fails
// instead of throwing.
std::vector<std::uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Field offsets are not listed, because expected_index works them out by adding up the lengths in
// order.
struct field_row {
  const char* name;
  int type, length;
};
// The offset is counted within the record. A nonzero dups makes each element of that key's leaf 4
// bytes wider.
struct key_row {
  int offset, length, dups, type;
};

// A new index file, written out from the format alone: header, then one empty root leaf of 50
// elements per key, the roots in key order right behind the header.
std::vector<std::uint8_t> expected_index(const std::vector<field_row>& fields, const std::vector<key_row>& keys) {
  std::vector<std::uint8_t> h;
  // Both writers put the low byte first, whatever the machine's own order: 50 becomes 32 00, and
  // -1 as a 32-bit value becomes four FF bytes.
  auto i16 = [&](int v) { h.push_back(static_cast<std::uint8_t>(v)), h.push_back(static_cast<std::uint8_t>(v >> 8)); };
  auto i32 = [&](std::int32_t v) {
    for (int s = 0; s < 32; s += 8) h.push_back(static_cast<std::uint8_t>(v >> s));
  };
  for (char c : std::string("NORBASE121")) h.push_back(static_cast<std::uint8_t>(c));
  int total = 0;
  for (auto& f : fields) total += f.length;
  i16(50), i16(total), i16(20), i16(static_cast<int>(fields.size())), i16(static_cast<int>(keys.size())), i32(-1);
  int at = 0;
  for (auto& f : fields) {
    // A name takes 20 bytes, filled up with zeros, so each field entry is 26 bytes long with its
    // three numbers.
    std::string n(f.name);
    n.resize(20, '\0');
    for (char c : n) h.push_back(static_cast<std::uint8_t>(c));
    i16(f.type), i16(at), i16(f.length);
    // The running offset gives id 0, name 6 and voice 37 in the stores table.
    at += f.length;
  }
  // The root positions depend on the length of the finished header, so -1 is written for now and
  // the place of each is remembered for the loop at the end.
  std::vector<std::size_t> root_fields;
  for (auto& k : keys) {
    i16(k.offset), i16(k.length), i16(k.dups), i16(k.type), i16(0), i32(-1);
    root_fields.push_back(h.size());
    i32(-1);
  }
  i16(0), i16(2), i16(1), i16(1), i16(0), i32(-1), i32(-1);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // The leaf is about to be appended, so the present length is its file offset. For the stores
    // table the roots land at 468 and at 468 + 654 = 1122.
    const std::int32_t root = static_cast<std::int32_t>(h.size());
    for (int s = 0; s < 4; ++s) h[root_fields[k] + static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(root >> (8 * s));
    // A leaf is 4 bytes plus 50 elements of key and 4 more bytes. A 5-byte key with dups takes 4 +
    // 50 * (9 + 4) = 654 bytes, a 10-byte one 4 + 50 * (14 + 4) = 904.
    const int klen = keys[k].length + (keys[k].dups ? 4 : 0);
    h.resize(h.size() + 4 + 50 * static_cast<std::size_t>(klen + 4), 0);
  }
  return h;
}

std::string upper_to_lower(std::string s) {
  // The cast to unsigned char matters, since tolower is undefined for negative values other than
  // EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class Tables : public ::testing::Test {
 protected:
  // Static because the reporter lambda captures nothing and so cannot reach the fixture object. It
  // outlives each test, which is why SetUp clears it.
  static inline std::vector<std::tuple<int, int, std::string>> reports;
  void SetUp() override {
    reports.clear();
    // The folder is set before anything can be opened, so the tables are made in this test's own
    // directory.
    set_db_folder(tmp_.path());
    ASSERT_EQ(db_init(), 0);
  }
  // The reporter and folder are shared by the whole process, so they are put back for the next
  // test.
  void TearDown() override {
    db_shutdown();
    set_db_error_reporter(nullptr);
    set_db_folder({});
  }
  // Opt-in, so that a test can also watch what happens with no reporter set.
  void record_reports() {
    set_db_error_reporter([](int step, db::io_status st, const char* name) { reports.emplace_back(step, st, name); });
  }
  qv::testing::TempDir tmp_;
};

TEST_F(Tables, OpeningWithNoFilesCreatesFourEmptyTables) {
  ASSERT_EQ(db_open_all(), 0);
  for (int t = 0; t < kTableCount; ++t) {
    EXPECT_GE(db_files[static_cast<std::size_t>(t)].slot, 0);
    EXPECT_EQ(db_files[static_cast<std::size_t>(t)].new_record, 1);
    EXPECT_EQ(db_files[static_cast<std::size_t>(t)].record[0], 0);
    EXPECT_TRUE(fs::exists(tmp_ / db_data_name(t)));
    EXPECT_TRUE(fs::exists(tmp_ / db_index_name(t)));
  }
  EXPECT_EQ(db_data_name(QVSTORES), "QVSTORES.DAT");
  EXPECT_EQ(db_index_name(QVLASTPL), "QVLASTPL.IDX");
  EXPECT_FALSE(fs::exists(tmp_ / "QVSTORES.MEM"));
}

TEST_F(Tables, NewIndexFilesHaveTheGoldenBytes) {
  ASSERT_EQ(db_open_all(), 0);
  // The tables are closed first, so the comparison sees the files as they are left on disk.
  db_close_all();
  // Field names are part of the stored header and must match letter for letter, disalbe included.
  // The lengths before serial add up to 188, so the second key covers the first 10 of its 11
  // bytes, as the first key covers 5 of the 6 in id.
  EXPECT_EQ(slurp(tmp_ / "QVSTORES.IDX"),
            expected_index({{"id", 0, 6}, {"name", 0, 31}, {"voice", 0, 16}, {"mod_phone", 0, 16}, {"contact", 0, 31},
                            {"port", 0, 16}, {"connect", 0, 1}, {"baud_rate", 2, 4}, {"data_bits", 1, 2},
                            {"parity", 0, 1}, {"stop_bits", 1, 2}, {"enable", 0, 31}, {"disalbe", 0, 31},
                            {"serial", 0, 11}, {"trov", 0, 50}},
                           {{0, 5, 1, 0}, {188, 10, 1, 0}}));
  // The header is 24 bytes, then 15 fields of 26, 2 keys of 18 and a closing 18, which makes 468.
  // The two root leaves follow.
  EXPECT_EQ(slurp(tmp_ / "QVSTORES.IDX").size(), 468u + 654u + 904u);
  EXPECT_EQ(slurp(tmp_ / "QVFLISTS.IDX"),
            expected_index({{"id", 0, 6}, {"name", 0, 26}, {"trov", 0, 50}, {"sr", 0, 9150}}, {{0, 5, 0, 0}}));
  EXPECT_EQ(slurp(tmp_ / "QVACTIVS.IDX"),
            expected_index({{"id", 0, 6}, {"name", 0, 31}, {"beg_time", 0, 6}, {"log_name", 0, 26}, {"timeout", 1, 2},
                            {"retries", 1, 2}, {"trov", 0, 50}, {"sr", 0, 3900}},
                           {{0, 5, 0, 0}}));
  EXPECT_EQ(slurp(tmp_ / "QVLASTPL.IDX"), expected_index({{"ids", 0, 11}, {"lp", 0, 92}}, {{0, 10, 0, 0}}));
  // A data file has no header of its own, so an empty table's is zero bytes long.
  for (const char* d : {"QVSTORES.DAT", "QVFLISTS.DAT", "QVACTIVS.DAT", "QVLASTPL.DAT"}) EXPECT_EQ(fs::file_size(tmp_ / d), 0u);
}

TEST_F(Tables, RecordsPersistAndTheFirstIsReadOnOpen) {
  ASSERT_EQ(db_open_all(), 0);
  store_record s;
  set_text(s.id, "00002");
  set_text(s.name, "Second");
  s.encode(table_record(QVSTORES));
  ASSERT_EQ(db::add_rec(db_files[QVSTORES].slot, table_record(QVSTORES)), 0);
  // The lower id is added last, so reading "First" after reopening shows that the table opens at
  // its first key and not at the first record in the file.
  set_text(s.id, "00001");
  set_text(s.name, "First");
  s.encode(table_record(QVSTORES));
  ASSERT_EQ(db::add_rec(db_files[QVSTORES].slot, table_record(QVSTORES)), 0);
  db_close_all();
  ASSERT_EQ(db_open_all(), 0);
  EXPECT_EQ(db_files[QVSTORES].new_record, 0);
  EXPECT_EQ(text_of(store_record::decode(table_record(QVSTORES)).name), "First");
  EXPECT_EQ(get_text({db_files[QVSTORES].key_buffer, 6}, 0, 6), "00001");
}

TEST_F(Tables, AMissingIndexIsReportedAndTheDataKept) {
  ASSERT_EQ(db_open_all(), 0);
  file_list_record f;
  set_text(f.id, "L1");
  f.encode(table_record(QVFLISTS));
  ASSERT_EQ(db::add_rec(db_files[QVFLISTS].slot, table_record(QVFLISTS)), 0);
  db_close_all();
  const auto data = slurp(tmp_ / "QVFLISTS.DAT");
  fs::remove(tmp_ / "QVFLISTS.IDX");
  record_reports();
  EXPECT_EQ(db_open_all(), kDbFailed);
  ASSERT_EQ(reports.size(), 1u);
  // The braces turn the enumerators into plain int, so that the tuple has the same type as the
  // stored reports.
  EXPECT_EQ(reports[0], std::make_tuple(int{STEP_CREATION}, int{db::IOIDXOPEN}, std::string("QVFLISTS")));
  EXPECT_EQ(slurp(tmp_ / "QVFLISTS.DAT"), data);
  // A fresh index would be empty and make the kept records look as if they were gone, so the
  // failed open must not leave one.
  EXPECT_FALSE(fs::exists(tmp_ / "QVFLISTS.IDX"));
  EXPECT_GE(db_files[QVSTORES].slot, 0) << "the tables before it stay open";
  EXPECT_EQ(db_files[QVFLISTS].slot, -1);
}

TEST_F(Tables, LowerCaseFilesOpen) {
  ASSERT_EQ(db_open_all(), 0);
  db_close_all();
  for (int t = 0; t < kTableCount; ++t) {
    fs::rename(tmp_ / db_data_name(t), tmp_ / upper_to_lower(db_data_name(t)));
    fs::rename(tmp_ / db_index_name(t), tmp_ / upper_to_lower(db_index_name(t)));
  }
  record_reports();
  ASSERT_EQ(db_open_all(), 0);
  EXPECT_TRUE(reports.empty());
  // Opening must use the renamed files. An upper-case index beside them would mean that a second,
  // empty table had been made.
  EXPECT_FALSE(fs::exists(tmp_ / "QVSTORES.IDX"));
}

TEST_F(Tables, WithoutAReporterTheFailureGoesToStandardError) {
  ::testing::internal::CaptureStderr();
  // SetUp installs no reporter, so this takes the fallback path.
  report_db_error(STEP_POSITION, db::IOEOF, "QVSTORES");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Database error 492: Attempted to position after end of file, file QVSTORES, step position\n");
}

TEST_F(Tables, SetKeyCutsToTheIdWidth) {
  // The seventh character is dropped and the six others fill the id completely, with no room for a
  // closing zero. That is why the check reads exactly 6 bytes.
  db_set_key(QVSTORES, "1234567");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(db_files[QVSTORES].record), 6), "123456");
  db_set_key(QVLASTPL, "ACT01S0001");
  EXPECT_EQ(get_text({db_files[QVLASTPL].record, 11}, 0, 11), "ACT01S0001");
  // A shorter key follows a longer one in the same buffer. Byte 1 must become zero, or the old
  // "23456" would still follow the 7.
  db_set_key(QVSTORES, "7");
  EXPECT_EQ(db_files[QVSTORES].record[1], 0);
}

TEST_F(Tables, ShutdownClosesAndFrees) {
  ASSERT_EQ(db_open_all(), 0);
  db_shutdown();
  for (auto& f : db_files) {
    EXPECT_EQ(f.slot, -1);
    EXPECT_EQ(f.record, nullptr);
  }
  EXPECT_FALSE(db::layer_buffers_allocated());
  // Starting again after a shutdown must work, and it also gives TearDown an initialized layer to
  // shut down.
  ASSERT_EQ(db_init(), 0);
}

}  // namespace
}  // namespace qv::records
