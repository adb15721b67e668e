/*
 * Checks that the key calls follow the registered source and answer 0 when it is missing or empty,
 * and that allocated blocks come zeroed.
 */
#include "platform/serial/keyboard.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/serial/memory.h"

namespace qv::serial {
namespace {

class QueuedKeys : public KeySource {
 public:
  std::deque<int> keys;
  bool key_waiting() override { return !keys.empty(); }
  // Needs a waiting key: front() on an empty deque is undefined.
  int read_key() override {
    int k = keys.front();
    keys.pop_front();
    return k;
  }
};

TEST(KeyboardTest, NoSourceMeansNoKeyAndNoWait) {
  set_key_source(nullptr);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(ReadKey(), 0);
}

TEST(KeyboardTest, KeysComeFromTheRegisteredSource) {
  QueuedKeys src;
  src.keys = {27, 256 + 0x3B};
  set_key_source(&src);
  EXPECT_EQ(KeyWaiting(), 1);
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_EQ(ReadKey(), 256 + 0x3B);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(ReadKey(), 0);
  // The source lives on this test's stack, so it is unregistered before it goes.
  set_key_source(nullptr);
}

TEST(MemoryTest, BlocksComeZeroed) {
  auto block = AllocZeroed(1024);
  ASSERT_NE(block, nullptr);
  for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(block[i], 0);
}

}  // namespace
}  // namespace qv::serial
