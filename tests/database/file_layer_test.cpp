// The POSIX file layer's ordered writes: whatever the unit, the order and where in the file
// the range lies, exactly the bytes asked for are written and those around them stay.
#include <gtest/gtest.h>

#include <random>

#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

TEST(FileLayer, WriteUnitsWritesTheRangeAndNothingElse) {
  qv::testing::TempDir tmp;
  std::mt19937 rng(4);
  const std::size_t size = 3 * 4096 + 100;
  std::vector<std::uint8_t> was(size);
  for (auto& b : was) b = static_cast<std::uint8_t>(rng());
  spit(tmp / "F", was);
  PosixEnv e;
  auto f = e.open(tmp / "F");
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->mapped());
  for (std::size_t unit : {1u, 7u, 13u, 16u, 18u, 32u, 40u})
    for (bool descending : {false, true})
      for (std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{4090}, size - 3 * unit - 1, size - 3 * unit}) {
        SCOPED_TRACE("unit " + std::to_string(unit) + (descending ? " down" : " up") + " at " + std::to_string(at));
        const std::size_t n = 3 * unit - (unit > 1 ? 1 : 0);  // the last unit a little shorter
        std::vector<std::uint8_t> now(n);
        for (auto& b : now) b = static_cast<std::uint8_t>(rng());
        ASSERT_EQ(f->write_units(static_cast<std::int64_t>(at), now.data(), n, unit, descending), static_cast<std::int64_t>(n));
        std::copy(now.begin(), now.end(), was.begin() + static_cast<std::ptrdiff_t>(at));
        std::vector<std::uint8_t> got(size);
        ASSERT_EQ(f->read_at(0, got.data(), size), static_cast<std::int64_t>(size));
        ASSERT_EQ(got, was);
      }
  ASSERT_TRUE(f->close());
  EXPECT_EQ(slurp(tmp / "F"), was);
}

}  // namespace
}  // namespace qv::db::testing
