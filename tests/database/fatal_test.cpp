// The engine's fatal stops: their texts and exit codes.
#include <gtest/gtest.h>

#include "database/engine.h"
#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

class Fatal : public DbTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DbTest::SetUp();
    // A dying child leaves by exit(), past its fixture: it removes its scratch folder first and
    // then stops the default way (the handler returns).
    folder = tmp_.path();
    set_fatal_handler([](int, const std::string&) {
      std::error_code ec;
      fs::remove_all(folder, ec);
    });
  }
  static inline fs::path folder;
};

TEST_F(Fatal, InconsistencyStopsWithExitCodeOne) {
  EXPECT_EXIT(fatal_error("\r\nDIAG: resize(from=%d, to=%d)\r\n", 1, 4), ::testing::ExitedWithCode(1),
              "DIAG: resize\\(from=1, to=4\\)");
}

TEST_F(Fatal, CorruptLevelStopsTheProgram) {
  int s = open_items();
  ASSERT_GE(s, 0);
  EXPECT_EXIT(detail::readidx(s, 5, 0), ::testing::ExitedWithCode(1),
              "Program terminated due to internal NOR-BASE error");
}

TEST_F(Fatal, OutOfMemoryExits255) {
  EXPECT_EXIT(
      {
        set_alloc_limit(100);
        open_items();
      },
      ::testing::ExitedWithCode(255), "\nOut of memory");
}

TEST_F(Fatal, BadIdentifierStops) {
  EXPECT_EXIT(init_file("", nullptr, nullptr, 0), ::testing::ExitedWithCode(1),
              "Invalid Database identifier specified in init_file !");
  EXPECT_EXIT(init_file("", nullptr, nullptr, 2), ::testing::ExitedWithCode(1),
              "Database indirection tables not loaded");
}

TEST_F(Fatal, HandlerSeesTheTextAndCode) {
  static int code = 0;
  static std::string text;
  struct stop {};
  set_fatal_handler([](int c, const std::string& t) {
    code = c;
    text = t;
    throw stop{};
  });
  EXPECT_THROW(out_of_memory(), stop);
  EXPECT_EQ(code, 255);
  EXPECT_EQ(text, "\nOut of memory");
}

}  // namespace
}  // namespace qv::db::testing
