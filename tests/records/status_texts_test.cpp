/*
 * Checks the lookups that turn status numbers into texts, and the map that turns communication
 * codes into status numbers. The texts are compared word for word, so rewording one in a table
 * fails here. The cases sit mainly at the edges of each table, where a lookup could run past its
 * last row.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/db_status_texts.h"
#include "records/message_table.h"
#include "records/status_codes.h"

namespace qv::records {
namespace {

TEST(StatusText, EveryRowHoldsItsOwnCode) {
  // Rows are found by position: row i holds code -i, for 0 down to -57. A row put in or taken out
  // of the middle would shift the codes after it.
  for (int i = 0; i < 58; ++i) EXPECT_EQ(status_texts[i].code, -i);
}

TEST(StatusText, Edges) {
  struct Case {
    int code;
    std::string text;
    std::string ok_text;
  } cases[] = {
      {0, "Successful", "Ok"},
      {5, "Successful", "Ok"},
      {-1, "User abort", "User abort"},
      {-2, "Time out", "Time out"},
      {-3, "Unknown Error", "Unknown Error"},
      {-42, "Transfer aborted from remote side", "Transfer aborted from remote side"},
      {-57, "File list not found", "File list not found"},
      {-58, "Unknown Error", "Unknown Error"},
      {-300, "Unknown Error", "Unknown Error"},
      {-32768, "Unknown Error", "Unknown Error"},
  };
  // Zero and 5 share one text, and only there do the two functions differ. The code -3 lies inside
  // the table yet reads as unknown, the same text as -58, the first code past its end.
  for (const auto& c : cases) {
    EXPECT_EQ(status_text(c.code), c.text) << c.code;
    EXPECT_EQ(status_text_ok(c.code), c.ok_text) << c.code;
  }
}

TEST(CommStatus, SerialAndTransferCodes) {
  struct Case {
    int source;
    int status;
  } cases[] = {
      {3, 0},      {0, 0},      {-1, -3},    {-9, -11},   {-10, -2},   {-11, -12},
      {-15, -16},  {-16, -1},   {-17, -17},  {-38, -38},  {-39, -3},   {-601, -7},
      {-602, -39}, {-605, -1},  {-608, -2},  {-611, -3},  {-616, -50}, {-617, -2},
      {-618, -3},  {-600, -3},
  };
  // Several sources, such as -39 and -618, end at -3, whose text is "Unknown Error". A source of
  // zero or above, here 0 and 3, gives 0.
  for (const auto& c : cases) EXPECT_EQ(comm_status(c.source), c.status) << c.source;
  EXPECT_EQ(comm_code_map().front().source, 0);
  EXPECT_EQ(comm_code_map().front().status, 0);
}

TEST(DbStatusText, TableAndNamedExtras) {
  EXPECT_STREQ(db_status_text(0), "OK");
  EXPECT_STREQ(db_status_text(-5), "No index key");
  EXPECT_STREQ(db_status_text(-8), "Attempted to position after end of file");
  EXPECT_STREQ(db_status_text(-33), "Index not locked");
  // -34 has no text although -80 and -90 further out do, so the lookup can't stop at one lower
  // bound. A positive code is unknown here, while status_text takes 5 as success.
  EXPECT_STREQ(db_status_text(-34), "Unknown error");
  EXPECT_STREQ(db_status_text(-80), "No admin");
  EXPECT_STREQ(db_status_text(-90), "Add error");
  EXPECT_STREQ(db_status_text(1), "Unknown error");
}

TEST(MessageTable, TextsUsedAsSentenceParts) {
  EXPECT_STREQ(message_table[msg_quit], "Do you wish to quit Quorvane");
  EXPECT_STREQ(message_table[msg_bad_parity], "Parity must be:  N)one O)dd or E)ven");
  EXPECT_STREQ(message_table[msg_no_store_defaults], "Store defaults cannot be loaded from ID field");
}

}  // namespace
}  // namespace qv::records
