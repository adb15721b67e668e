// The keyboard hooks every program sees while the resident is loaded.
#include <gtest/gtest.h>

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/bios_print_screen.h"
#include "tests/screenres/ksc_machine.h"

namespace qv::ksc {
namespace {

class KeyboardHookTest : public testing::KscTest {
 protected:
  void SetUp() override { ASSERT_EQ(start().how, pc::TerminationType::resident); }
  std::vector<std::uint16_t> keys_after(std::vector<std::uint8_t> scan_bytes) {
    m().bios_keyboard().ring_clear();
    m().keyboard().send(scan_bytes);
    std::vector<std::uint16_t> out;
    while (auto w = m().bios_keyboard().ring_take()) out.push_back(*w);
    return out;
  }
};

TEST_F(KeyboardHookTest, PrintScreenAltTapAndCtrlCBecomeKeyWords) {
  using Keys = std::vector<std::uint16_t>;
  EXPECT_EQ(keys_after({0xE0, 0x37, 0xE0, 0xB7}), Keys{0x0E00});
  EXPECT_EQ(m().print_screen().count(), 0u) << "nothing was printed";
  EXPECT_EQ(keys_after({0x38, 0xB8}), Keys{0x8300});                    // Alt alone
  EXPECT_EQ(keys_after({0x1D, 0x2E, 0xAE, 0x9D}), Keys{0x8200});        // Ctrl-C
  EXPECT_EQ(keys_after({0x1D, 0x17, 0x97, 0x9D}), Keys{});              // Ctrl-I: character 09h
  EXPECT_EQ(keys_after({0x38, 0x2D, 0xAD, 0xB8}), Keys{0x2D00});        // Alt-X: no tap
  EXPECT_EQ(keys_after({0x38, 0x2A, 0xAA, 0xB8}), Keys{});              // Alt with Shift: no tap
  EXPECT_EQ(keys_after({0x1E, 0x9E}), Keys{0x1E61});                    // everything else as it was
  EXPECT_EQ(keys_after({0x0F, 0x8F}), Keys{0x0F09});                    // Tab without Ctrl stays
}

}  // namespace
}  // namespace qv::ksc
