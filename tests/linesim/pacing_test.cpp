/*
 * Checks serial line pacing and seeded line damage by calling the classes directly, with times
 * passed in as nanosecond counts so that no clock has to run. The pacer is used in pairs:
 * start_time(now) tells when the next byte may begin, and send(start) books it and returns its
 * end. The fault injector changes a byte in place, reports the kind of damage and returns whether
 * the byte survives.
 */
#include <gtest/gtest.h>

#include "tools/linesim/faults.h"
#include "tools/linesim/pacer.h"
#include "tools/linesim/sim_clock.h"

namespace qv::linesim {
namespace {

// Bytes that have fully arrived by `until_ns` when the sender always has the next byte ready.
std::int64_t bytes_by(std::int32_t baud, int bits, std::int64_t until_ns) {
  Pacer p(baud, bits);
  std::int64_t n = 0;
  for (;;) {
    // Time 0 is never later than the moment the wire falls free, so each byte starts where the
    // last one ended.
    std::int64_t start = p.start_time(0);
    if (start > until_ns) break;
    if (p.send(start) > until_ns) break;
    ++n;
  }
  return n;
}

TEST(PacerTest, ThrottledWireRunsAtItsBaudRate) {
  struct Case {
    std::int32_t baud;
    int bits;
  };
  const Case cases[] = {{300, 10}, {2400, 10}, {9600, 10}, {9600, 11}, {115200, 10}};
  for (const auto& c : cases) {
    double expected = 10.0 * c.baud / c.bits;  // ten seconds' worth
    // At 9600 baud and 11 bits, 8727.3 bytes are due and the 2% band is about 175 either way.
    double got = static_cast<double>(bytes_by(c.baud, c.bits, 10 * ns_per_s));
    EXPECT_NEAR(got, expected, expected * 0.02) << c.baud << " baud, " << c.bits << " bits";
  }
}

TEST(PacerTest, CharacterTimesDoNotDrift) {
  // 9600 baud at 10 bits: 1041666.67 ns a byte; a million of them take 1041.67 s exactly.
  Pacer p(9600, 10);
  std::int64_t end = 0;
  for (int i = 0; i < 1'000'000; ++i) end = p.send(p.start_time(0));
  // Cutting every byte to 1041666 ns would end about 666,667 ns early, so the fraction must carry
  // over from byte to byte.
  EXPECT_NEAR(static_cast<double>(end), 1'041'666'666'667.0, 1.0);
}

TEST(PacerTest, AnIdleWireStartsAtOnceAndAnUnpacedOneIsInstant) {
  Pacer p(1200, 10);
  EXPECT_EQ(p.start_time(5), 5);
  std::int64_t end = p.send(5);
  EXPECT_EQ(p.start_time(6), end);             // busy: the next waits
  EXPECT_EQ(p.start_time(end + 10), end + 10); // idle again: no credit saved up
  Pacer instant(0, 10);
  EXPECT_EQ(instant.send(instant.start_time(42)), 42);
}

TEST(FaultTest, SameSeedSameDamage) {
  FaultPlan plan;
  plan.seed = 7;
  plan.flip_rate = 0.1;
  plan.drop_rate = 0.05;
  plan.burst_rate = 0.01;
  auto run = [&](std::uint64_t seed, std::uint64_t stream) {
    FaultPlan p = plan;
    p.seed = seed;
    FaultInjector f(p, stream);
    std::string out;
    for (int i = 0; i < 5000; ++i) {
      std::uint8_t b = static_cast<std::uint8_t>(i);
      FaultKind k;
      // Lost bytes are left out, so the comparison covers drops as well as changed values.
      if (f.apply(b, k)) out.push_back(static_cast<char>(b));
    }
    return out;
  };
  EXPECT_EQ(run(7, 0), run(7, 0));
  EXPECT_NE(run(7, 0), run(8, 0));
  EXPECT_NE(run(7, 0), run(7, 1));
}

TEST(FaultTest, EachKindDoesWhatItSays) {
  auto one = [](FaultPlan p, std::uint8_t in, FaultKind& kind) {
    FaultInjector f(p, 0);
    std::uint8_t b = in;
    bool kept = f.apply(b, kind);
    // -1 lies outside the byte range and so marks a dropped byte.
    return kept ? static_cast<int>(b) : -1;
  };
  FaultKind k;
  FaultPlan flip;
  flip.flip_rate = 1.0;
  int b = one(flip, 0x55, k);
  EXPECT_EQ(k, FaultKind::flipped);
  EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(b ^ 0x55)), 1);
  FaultPlan drop;
  drop.drop_rate = 1.0;
  EXPECT_EQ(one(drop, 0x55, k), -1);
  EXPECT_EQ(k, FaultKind::dropped);
  FaultPlan clean;
  EXPECT_EQ(one(clean, 0x55, k), 0x55);
  EXPECT_EQ(k, FaultKind::none);

  FaultPlan burst;
  burst.burst_rate = 1.0;
  burst.burst_length = 4;
  burst.seed = 3;
  FaultInjector f(burst, 0);
  int noisy = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t x = 0;
    f.apply(x, k);
    EXPECT_EQ(k, FaultKind::burst);
    // The input is 0, so any other value is noise; up to two of the four may still come out as 0.
    noisy += x != 0;
  }
  EXPECT_GE(noisy, 2);
}

}  // namespace
}  // namespace qv::linesim
