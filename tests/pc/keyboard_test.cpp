// The BIOS keyboard: scan codes through INT 09h into the ring as the residents read it, the
// shift state, grey (E0h) keys, and INT 16h's old and extended views.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/bios_data_area.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/scan_codes.h"
#include "tests/pc/pc_fixture.h"

namespace qv::pc {
namespace {

using testing::PcTest;

class KeyboardTest : public PcTest {
 protected:
  void send(std::vector<std::uint8_t> bytes) { m().keyboard().send(bytes); }
  std::uint16_t head() { return mem().read16(bda::at(bda::kb_head)); }
  std::uint16_t tail() { return mem().read16(bda::at(bda::kb_tail)); }
  std::uint8_t shifts() { return mem().read8(bda::at(bda::shift_flags)); }
  BiosKeyboard& kb() { return m().bios_keyboard(); }
};

TEST_F(KeyboardTest, RingFillsAtFifteenDropsTheSixteenthAndWraps) {
  for (int i = 0; i < 16; ++i) send({0x1E, 0x9E});  // 'a' sixteen times
  EXPECT_EQ(kb().ring_count(), 15);
  EXPECT_EQ(kb().dropped_keys(), 1u);
  EXPECT_EQ(tail(), bda::kb_ring_first + 30);  // 3Ch: the slot before the head
  ASSERT_FALSE(m().speaker().events().empty());  // the BIOS beeps on a full ring
  // Take three, add three: the tail wraps from 3Ch to 1Eh and on.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m().call(0x16, regs(0x0000)).ax, 0x1E61);
  send({0x30, 0xB0});
  EXPECT_EQ(tail(), bda::kb_ring_first);
  send({0x30, 0xB0});
  send({0x30, 0xB0});
  EXPECT_EQ(tail(), bda::kb_ring_first + 4);
  EXPECT_EQ(kb().ring_count(), 15);
  std::vector<std::uint16_t> got;
  while (auto w = kb().ring_take()) got.push_back(*w);
  ASSERT_EQ(got.size(), 15u);
  EXPECT_EQ(got[11], 0x1E61);
  EXPECT_EQ(got[12], 0x3062);
  EXPECT_EQ(head(), tail());
}

TEST_F(KeyboardTest, ShiftStateFollowsMakeAndBreak) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint8_t flags;
    std::uint8_t flags3;
  };
  std::vector<Case> cases = {
      {{0x2A}, bda::shift::left_shift, 0},
      {{0x2A, 0x36}, bda::shift::left_shift | bda::shift::right_shift, 0},
      {{0x2A, 0xAA}, 0, 0},
      {{0x1D}, bda::shift::ctrl, 0},
      {{0xE0, 0x1D}, bda::shift::ctrl, 0x04},                       // right Ctrl
      {{0x1D, 0xE0, 0x1D, 0xE0, 0x9D}, bda::shift::ctrl, 0},        // left still held
      {{0xE0, 0x38}, bda::shift::alt, 0x08},                        // right Alt
      {{0x1D, 0x2A}, bda::shift::ctrl | bda::shift::left_shift, 0},  // the hot-key chord
      {{0x3A, 0xBA}, bda::shift::caps_lock, 0},
      {{0x3A, 0x3A, 0xBA}, bda::shift::caps_lock, 0},               // a held key toggles once
      {{0x3A, 0xBA, 0x3A, 0xBA}, 0, 0},
      {{0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA}, 0, 0},     // fake shifts around a grey key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    mem().write8(bda::at(bda::shift_flags), 0);
    mem().write8(bda::at(bda::shift_flags2), 0);
    mem().write8(bda::at(bda::kb_flags3), 0x10);
    send(c.bytes);
    EXPECT_EQ(shifts(), c.flags);
    EXPECT_EQ(mem().read8(bda::at(bda::kb_flags3)) & 0x0F, c.flags3);
  }
}

TEST_F(KeyboardTest, KeysWithShiftStateAndGreyKeysGiveTheirKeyWords) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t word;  // as stored in the ring
  };
  std::vector<Case> cases = {
      {{0x1E, 0x9E}, 0x1E61},                          // a
      {{0x2A, 0x1E, 0x9E, 0xAA}, 0x1E41},              // Shift a
      {{0x3A, 0xBA, 0x1E, 0x9E, 0x3A, 0xBA}, 0x1E41},  // Caps Lock a
      {{0x1D, 0x2E, 0xAE, 0x9D}, 0x2E03},              // Ctrl C
      {{0x38, 0x2D, 0xAD, 0xB8}, 0x2D00},              // Alt X
      {{0x44, 0xC4}, 0x4400},                          // F10
      {{0x1D, 0x2A, 0x44, 0xC4, 0xAA, 0x9D}, 0x6700},  // Ctrl+Left Shift+F10: Ctrl wins
      {{0x48, 0xC8}, 0x4800},                          // keypad Up
      {{0xE0, 0x48, 0xE0, 0xC8}, 0x48E0},              // grey Up
      {{0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0x9D}, 0x8DE0},  // Ctrl grey Up
      {{0xE0, 0x1C, 0xE0, 0x9C}, 0xE00D},              // keypad Enter
      {{0x57, 0xD7}, 0x8500},                          // F11
      {{0x38, 0x01, 0x81, 0xB8}, 0x01F0},              // Alt Esc, extended only
      {{0x38, 0x4F, 0xCF, 0x50, 0xD0, 0xB8}, 0x000C},  // Alt + keypad 1 2: character 12
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    kb().ring_clear();
    mem().write8(bda::at(bda::shift_flags), 0);
    send(c.bytes);
    ASSERT_EQ(kb().ring_count(), 1);
    EXPECT_EQ(*kb().ring_peek(), c.word);
  }
}

TEST_F(KeyboardTest, OldFunctionsTranslateOrSkipExtendedKeys) {
  send({0xE0, 0x48, 0xE0, 0xC8});        // grey Up: 48E0
  send({0x57, 0xD7});                    // F11: extended only
  send({0x38, 0x01, 0x81, 0xB8});        // Alt Esc: extended only
  send({0x1E, 0x9E});                    // a
  Registers st = m().call(0x16, regs(0x1100));
  EXPECT_FALSE(st.zero());
  EXPECT_EQ(st.ax, 0x48E0);
  EXPECT_EQ(m().call(0x16, regs(0x0000)).ax, 0x4800);
  EXPECT_EQ(m().call(0x16, regs(0x0100)).ax, 0x1E61);  // F11 and Alt Esc are gone
  EXPECT_EQ(kb().ring_count(), 1);
  send({0x38, 0x01, 0x81, 0xB8});
  m().call(0x16, regs(0x0000));
  EXPECT_EQ(m().call(0x16, regs(0x1000)).ax, 0x0100);  // extended read: F0h becomes 00h
  EXPECT_TRUE(m().call(0x16, regs(0x0100)).zero());
}

TEST_F(KeyboardTest, ReadWaitsThroughIdleAndUnknownFunctionsChangeNothing) {
  input_.rounds(2).bytes({0x1C, 0x9C});
  EXPECT_EQ(m().call(0x16, regs(0x0000)).ax, 0x1C0D);
  EXPECT_EQ(m().idle_rounds(), 3u);
  Registers out = m().call(0x16, regs(0x7700, 0));
  EXPECT_EQ(out.bx, 0);
  EXPECT_EQ(out.ax, 0x7700);
  EXPECT_THROW(m().call(0x16, regs(0x0000)), MachineStalled);  // nothing more will come
}

TEST_F(KeyboardTest, AScriptedStepCanWaitForTheMachineTickingMeanwhile) {
  const std::uint32_t start = m().ticks();
  input_.when([start](Machine& mm) { return mm.ticks() >= start + 5; }, [](Machine& mm) { mm.keyboard().send(std::vector<std::uint8_t>{0x1C, 0x9C}); });
  EXPECT_EQ(m().call(0x16, regs(0x0000)).ax, 0x1C0D);
  EXPECT_EQ(m().ticks(), start + 5);
  input_.when([](Machine&) { return false; }, [](Machine&) {});
  EXPECT_THROW(m().call(0x16, regs(0x0000)), MachineStalled);  // a wait has its bound
}

TEST_F(KeyboardTest, CtrlBreakEmptiesTheRingAndCallsInt1B) {
  int breaks = 0;
  hook(0x1B, [&](Machine&) { ++breaks; });
  send({0x1E, 0x9E, 0x1D, 0x46, 0xC6, 0x9D});
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(kb().ring_count(), 1);
  EXPECT_EQ(*kb().ring_peek(), 0x0000);
  EXPECT_EQ(mem().read8(bda::at(bda::break_flag)) & 0x80, 0x80);
}

TEST_F(KeyboardTest, PrintScreenKeyIssuesInt5) {
  int prints = 0;
  hook(0x05, [&](Machine&) { ++prints; });
  send({0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA});
  EXPECT_EQ(prints, 1);
  EXPECT_EQ(kb().ring_count(), 0);
}

TEST_F(KeyboardTest, KeyWordsRunBackToTheirStrokes) {
  for (std::uint16_t w : {0x1E61, 0x1E41, 0x2E03, 0x2D00, 0x4400, 0x6700, 0x48E0, 0x011B, 0x1C0D, 0x3920}) {
    SCOPED_TRACE(w);
    kb().ring_clear();
    ASSERT_TRUE(m().type_key(w));
    EXPECT_EQ(*kb().ring_peek(), w);
    EXPECT_EQ(shifts(), 0);  // every modifier let go again
  }
  EXPECT_FALSE(stroke_for(0xFFFF, 0).has_value());
  EXPECT_FALSE(stroke_for(0x0000, 0).has_value());
  kb().ring_clear();
  m().keyboard().send(alt_keypad_bytes(0x82));  // a CP437 letter no key gives
  EXPECT_EQ(*kb().ring_peek(), 0x0082);
}

TEST_F(KeyboardTest, HandlerWithoutEndOfInterruptBlocksLaterKeys) {
  int seen = 0;
  hook(0x09, [&](Machine&) { ++seen; });  // no EOI
  send({0x1E, 0x9E});
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(m().keyboard().queued(), 2u);  // the byte in service and the one behind it
  m().out(0x20, 0x20);
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace qv::pc
