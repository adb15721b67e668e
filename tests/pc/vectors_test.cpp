// Interrupts through the vector table into native code: chaining, near-jump control blocks,
// and the errors for vectors that lead nowhere.
#include <gtest/gtest.h>

#include <vector>

#include "tests/pc/pc_fixture.h"

namespace qv::pc {
namespace {

using testing::PcTest;

class VectorTest : public PcTest {};

TEST_F(VectorTest, IntReachesBoundHandlerAndIretRestoresCallerState) {
  std::uint16_t seg = scratch();
  m().bind(FarPtr{seg, 0x10}, [](Machine& mm) {
    EXPECT_FALSE(mm.regs().interrupts_enabled());  // INT clears IF
    mm.regs().ax = 0x1234;
    mm.regs().set_carry(true);
    mm.regs().set_flag(flags::direction, true);
  });
  m().set_vector(0x60, FarPtr{seg, 0x10});
  std::uint16_t sp = m().regs().sp;
  // Direction is cleared first, so that the flag set by the handler can be told apart from the
  // caller's own value.
  m().regs().set_flag(flags::direction, false);
  m().interrupt(0x60);
  EXPECT_EQ(m().regs().ax, 0x1234);
  // Carry has to survive the return, since services report failure in it, although the caller's
  // other flags are put back from before the interrupt.
  EXPECT_TRUE(m().regs().carry());                       // results come back
  EXPECT_FALSE(m().regs().flag(flags::direction));       // the caller's control flags too
  EXPECT_TRUE(m().regs().interrupts_enabled());
  EXPECT_EQ(m().regs().sp, sp);
}

TEST_F(VectorTest, HookChainsToTheVectorItSaved) {
  std::uint16_t seg = scratch();
  std::vector<std::string> order;
  m().bind(FarPtr{seg, 0x10}, [&](Machine&) { order.push_back("old"); });
  m().set_vector(0x61, FarPtr{seg, 0x10});
  FarPtr saved = m().vector(0x61);
  // The saved vector is captured by value, so the new handler keeps the old address after the
  // table entry is replaced.
  m().bind(FarPtr{seg, 0x20}, [&, saved](Machine& mm) {
    order.push_back("new");
    // Chaining returns here once the old handler is done, so a hook can work on both sides of it.
    mm.chain(saved);
    order.push_back("after");
  });
  m().set_vector(0x61, FarPtr{seg, 0x20});
  m().interrupt(0x61);
  EXPECT_EQ(order, (std::vector<std::string>{"new", "old", "after"}));
}

TEST_F(VectorTest, VectorAtAControlBlockFollowsItsNearJump) {
  std::uint16_t seg = scratch();
  // A block that starts with JMP +0168h (to offset 016Dh), then a signature.
  mem().write8(linear(seg, 0), 0xE9);
  // The displacement counts from the end of the three-byte jump: 3 + 016Ah = 016Dh, where the
  // handler is bound.
  mem().write16(linear(seg, 1), 0x016A);
  mem().write_asciiz(linear(seg, 3), "KSCSCREEN");
  bool ran = false;
  m().bind(FarPtr{seg, 0x016D}, [&](Machine& mm) {
    ran = true;
    // The handler must see the address the jump leads to, not the start of the block that the
    // vector names.
    EXPECT_EQ(mm.regs().cs, seg);
    EXPECT_EQ(mm.regs().ip, 0x016D);
  });
  m().set_vector(0x65, FarPtr{seg, 0});
  m().interrupt(0x65);
  EXPECT_TRUE(ran);
}

TEST_F(VectorTest, DeadVectorsAreCaught) {
  struct Case {
    const char* what;
    std::function<void(Machine&, std::uint16_t)> spoil;
  };
  std::vector<Case> cases = {
      {"never set", [](Machine& mm, std::uint16_t) { mm.set_vector(0x62, FarPtr{}); }},
      {"code overwritten", [](Machine& mm, std::uint16_t s) { mm.memory().fill(linear(s, 0x10), 4, 0x90); }},
      {"memory freed", [](Machine& mm, std::uint16_t s) {
         // DOS function 49h frees the block whose segment is in ES. The vector and the handler's
         // bytes are not touched by this case, so it is the block's state that makes the vector
         // dead.
         Registers r;
         r.ax = 0x4900;
         r.es = s;
         EXPECT_FALSE(mm.call(0x21, r).carry());
       }},
      {"owner cleared in the MCB", [](Machine& mm, std::uint16_t s) {
         // The memory control block lies one paragraph below the block, with its owner word at
         // offset 1; an owner of 0 marks the memory as free.
         mm.memory().write16(linear(static_cast<std::uint16_t>(s - 1), 1), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint16_t seg = scratch(0x10);
    m().bind(FarPtr{seg, 0x10}, [](Machine&) {});
    m().set_vector(0x62, FarPtr{seg, 0x10});
    // This first call has to succeed, so that the error below can only come from the spoiling
    // step.
    m().interrupt(0x62);  // alive
    c.spoil(m(), seg);
    try {
      m().interrupt(0x62);
      ADD_FAILURE() << "no error";
    } catch (const DeadVectorError& e) {
      EXPECT_EQ(e.vector(), 0x62);
      // The error carries the address in the table at the time of the call: 0000:0000 for the
      // cleared vector, and the handler's own address in the other cases.
      EXPECT_EQ(e.target(), m().vector(0x62));
    }
  }
}

TEST_F(VectorTest, HandlerThatLosesItsStackIsAFault) {
  std::uint16_t seg = scratch();
  // Moving SP down by 8 without restoring it means the return frame is no longer where the stack
  // pointer says.
  m().bind(FarPtr{seg, 0x10}, [](Machine& mm) { mm.regs().sp = static_cast<std::uint16_t>(mm.regs().sp - 8); });
  m().set_vector(0x63, FarPtr{seg, 0x10});
  EXPECT_THROW(m().interrupt(0x63), MachineFault);
}

TEST_F(VectorTest, CallPreservesTheCallersRegisters) {
  std::uint16_t seg = scratch();
  m().bind(FarPtr{seg, 0x10}, [](Machine& mm) { mm.regs().bx = mm.regs().ax + 1; });
  m().set_vector(0x64, FarPtr{seg, 0x10});
  m().regs().bx = 0x5555;
  Registers out = m().call(0x64, regs(0x0100));
  // The handler works on the registers passed in, 0100h + 1 = 0101h, and the result comes back as
  // a copy, while the machine's own BX keeps 5555h.
  EXPECT_EQ(out.bx, 0x0101);
  EXPECT_EQ(m().regs().bx, 0x5555);
}

TEST_F(VectorTest, ResetEntryResetsTheMachine) {
  // FFFF:0000 is where an x86 processor starts after a reset, so a far call there ends in
  // MachineReset instead of running a handler.
  EXPECT_THROW(m().call_far(FarPtr{0xFFFF, 0}), MachineReset);
}

}  // namespace
}  // namespace qv::pc
