// The keyboard hooks every program sees while the resident is loaded.
#include <gtest/gtest.h>

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/bios_print_screen.h"
#include "platform/textscreen/renderer.h"
#include "tests/screenres/ksc_machine.h"
#include "tools/pcshell/hosts.h"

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

// The host shell's terminal: keys from a list, pages not drawn.
struct ListedKeys : ts::Renderer, ts::KeyInput {
  void present(const ts::TextPage&) override {}
  std::optional<std::uint16_t> poll_key() override {
    if (keys.empty()) return std::nullopt;
    auto k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  std::vector<std::uint16_t> keys;
};

TEST_F(KeyboardHookTest, TheTerminalGivesAnAltTapAndPrintScreenAfterCtrlBracket) {
  ListedKeys term;
  // Ctrl+] a, Ctrl+] p, then Ctrl+] b (Ctrl+Left Shift+B, as before) and a plain "a".
  term.keys = {0x1B1D, 0x1E61, 0x1B1D, 0x1970, 0x1B1D, 0x3062, 0x1E61};
  pcshell::TerminalHost host(term, term);
  m().bios_keyboard().ring_clear();
  std::vector<std::uint16_t> got;
  for (int round = 0; round < 20; ++round) {
    host.on_idle(m());
    while (auto w = m().bios_keyboard().ring_take()) got.push_back(*w);
  }
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0x8300, 0x0E00, 0x3002, 0x1E61}));
  EXPECT_EQ(m().print_screen().count(), 0u) << "nothing was printed";
  EXPECT_EQ(mem().read8(0x417), 0) << "no shift is left down";
}

}  // namespace
}  // namespace qv::ksc
