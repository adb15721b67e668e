// UNLOAD: everything the resident took comes back, and a refusal changes nothing.
#include <gtest/gtest.h>

#include "platform/pc/bios_data_area.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/ems.h"
#include "tests/screenres/ksc_machine.h"

namespace qv::utils {
namespace {

using ksc::testing::KscMachine;
using ksc::testing::Snapshot;
namespace block = ksc::block;

// The helpers leave each check to the test: unload() returns the exit code of an UNLOAD run, and
// install() also makes one client request after the start. A test that needs the resident without
// any request calls start() itself.
class UnloadTest : public ksc::testing::KscTest {
 protected:
  // The resident in place, as a client has used it (INT 23h is then the resident's).
  void install(std::string_view options = "") {
    ASSERT_EQ(start(options).how, pc::TerminationType::resident);
    // Starting alone leaves INT 23h as it was. This request has to succeed for the resident to
    // take that vector, so tests that call install() have one more vector to get back.
    client().code("SY");
    ASSERT_EQ(client().call(), 0);
  }
  int unload() { return run("UNLOAD").exit_code; }
};

TEST_F(UnloadTest, GivesBackVectorsMemoryHandlersAndTheScreen) {
  client();  // the client's memory is the command interpreter's, before the resident
  const Snapshot before = snapshot();
  install("/MO");
  // Mode 2 and the one level file are asserted first so that mode 3 and an empty list at the end
  // prove a change and not an untouched start.
  ASSERT_EQ(m().video().mode(), 2);
  ASSERT_EQ(level_files().size(), 1u);
  // Puts a different cursor shape in place, so the 0x0607 read at the end must have been written
  // during UNLOAD.
  mem().write16(pc::bda::at(pc::bda::cursor_shape), 0x2000);

  EXPECT_EQ(unload(), unload_exit::removed);
  const Snapshot after = snapshot();
  // The table is 256 vectors of four bytes, compared one by one so that a failure names its
  // interrupt: offset 132 gives 132 / 4 = 33, printed in hex as INT 21.
  for (std::size_t i = 0; i < 1024; i += 4)
    EXPECT_EQ(std::vector<std::uint8_t>(after.vectors.begin() + i, after.vectors.begin() + i + 4),
              std::vector<std::uint8_t>(before.vectors.begin() + i, before.vectors.begin() + i + 4)) << "INT " << std::hex << i / 4;
  EXPECT_EQ(after.owned, before.owned);
  EXPECT_EQ(after.largest_free, before.largest_free);
  EXPECT_EQ(after.live_handlers, before.live_handlers);
  EXPECT_TRUE(level_files().empty());
  EXPECT_EQ(m().video().mode(), 3);
  // Row 24 is the last of 25 rows counted from 0. Each of its 80 cells must be a blank in the
  // normal attribute.
  for (int col = 0; col < 80; ++col) {
    EXPECT_EQ(m().video().display().at(24, col).ch, ' ');
    EXPECT_EQ(m().video().display().at(24, col).attr, 0x07);
  }
  // The word holds the row in its high byte and the column in its low byte, so 0x1800 is row 24,
  // column 0.
  EXPECT_EQ(mem().read16(pc::bda::at(pc::bda::cursor_positions)), 0x1800);
  EXPECT_EQ(mem().read16(pc::bda::at(pc::bda::cursor_shape)), 0x0607);
  EXPECT_EQ(m().video().border(), 0);

  EXPECT_EQ(unload(), unload_exit::not_resident);
  EXPECT_EQ(start().how, pc::TerminationType::resident) << "a new copy can start";
}

TEST_F(UnloadTest, WithoutAResidentEndsWith101EvenWhenAnotherProgramHoldsInt65) {
  EXPECT_EQ(unload(), unload_exit::not_resident);
  // A foreign handler on INT 65h must not be taken for the resident. The snapshot follows the
  // hook, so the hook is part of the state that has to stay.
  hook(0x65, [](pc::Machine&) {});
  const Snapshot before = snapshot();
  EXPECT_EQ(unload(), unload_exit::not_resident);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(UnloadTest, RefusesWhileBusyOrHookedAfterAndChangesNothing) {
  struct Case {
    const char* what;
    std::uint8_t vector;  // 0: the busy word instead
    int exit_code;
  } cases[] = {{"busy", 0, unload_exit::busy},          {"INT 09h", 0x09, unload_exit::hooked_after},
               {"INT 05h", 0x05, unload_exit::hooked_after}, {"INT 60h", 0x60, unload_exit::hooked_after}};
  for (const auto& c : cases) {
    // Each case gets its own machine, because a refusal leaves the resident loaded and would spill
    // into the next case.
    KscMachine k;
    ASSERT_EQ(k.start("/MO").how, pc::TerminationType::resident);
    if (c.vector) {
      const pc::FarPtr old = k.m().vector(c.vector);
      // The hook passes each call on to the old handler, so only the vector's value tells UNLOAD
      // that someone came later.
      k.hook(c.vector, [old](pc::Machine& mm) { mm.chain(old); });
    } else {
      k.mem().write8(k.block().far(block::busy_flag).linear(), 1);
    }
    const Snapshot before = k.snapshot();
    EXPECT_EQ(k.run("UNLOAD").exit_code, c.exit_code) << c.what;
    EXPECT_EQ(k.snapshot(), before) << c.what;
    EXPECT_EQ(k.level_files().size(), 1u) << c.what;
    EXPECT_EQ(k.m().video().mode(), 2) << c.what;
  }
}

// Hooks on INT 05h, 09h and 60h make UNLOAD refuse, but later owners of INT 1Ch and INT 23h do
// not: it goes ahead and leaves their vectors alone.
TEST_F(UnloadTest, LeavesInt1CAndAnotherProgramsInt23AsTheyAre) {
  ASSERT_EQ(start().how, pc::TerminationType::resident);
  // INT 23h was never the resident's (no request ran), and a later program set both.
  hook(0x1C, [](pc::Machine&) {});
  hook(0x23, [](pc::Machine&) {});
  const pc::FarPtr timer = m().vector(0x1C), brk = m().vector(0x23);
  EXPECT_EQ(unload(), unload_exit::removed);
  EXPECT_EQ(m().vector(0x1C), timer);
  EXPECT_EQ(m().vector(0x23), brk);
}

TEST_F(UnloadTest, FreesTheHostsEmsHandlesAndDeletesItsSecondFile) {
  install();
  // INT 67h with AH=43h allocates BX pages and returns the new handle in DX.
  auto allocate = [&](std::uint16_t pages) {
    pc::Registers in;
    in.ax = 0x4300;
    in.bx = pages;
    return m().call(0x67, in).dx;
  };
  // Counted after the install and before the three allocations, so the count has to fall back by
  // three during UNLOAD.
  const int handles = m().ems().open_handles();
  ksc::ResidentBlock b = block();
  b.set_u16(block::ems_map_handle, allocate(3));
  b.set_u16(block::spare_ems_handle, allocate(1));
  b.set_u8(block::ems_release_flag, 1);
  // This handle is stored as a single byte beside its flag, while the two above are words.
  b.set_u8(block::ems_release_handle, static_cast<std::uint8_t>(allocate(1)));
  std::ofstream(dir() / "HOST.TMP") << "x";
  const std::uint16_t at = scratch(1);
  // The file is created through the host folder but given to the resident by its DOS path, as a
  // far pointer to a zero-ended string.
  mem().write_asciiz(pc::linear(at, 0), "C:\\HOST.TMP");
  b.set_far(block::second_file_name, {at, 0});
  EXPECT_EQ(unload(), unload_exit::removed);
  EXPECT_EQ(m().ems().open_handles(), handles);
  EXPECT_FALSE(std::filesystem::exists(dir() / "HOST.TMP"));
}

TEST_F(UnloadTest, ReadsTheEnvironmentBeforeTheResidentsMemoryGoes) {
  install();
  // Read while the resident is still loaded, since its block cannot be relied on after UNLOAD.
  const std::uint16_t psp = block().u16(block::resident_psp);
  // Freed memory may be reused at once: here it is overwritten as soon as it is freed.
  const pc::FarPtr dos = m().vector(0x21);
  hook(0x21, [&, dos, psp](pc::Machine& mm) {
    // Decided before chaining, because the DOS call may change the registers. AH=49h frees the
    // block whose segment is in ES.
    const bool frees_resident = mm.regs().ah() == 0x49 && mm.regs().es == psp;
    mm.chain(dos);
    // Filling only after the chained call keeps the free itself undisturbed. The 256 bytes cover
    // the PSP, which holds the environment's segment, so a late read would get 0xEEEE.
    if (frees_resident) mm.memory().fill(pc::linear(psp, 0), 256, 0xEE);
  });
  EXPECT_EQ(unload(), unload_exit::removed);
  m().set_vector(0x21, dos);
  // No block may still belong to the resident's PSP. An environment block that was left behind
  // would show up here as well as the program's own memory.
  for (const auto& [segment, size, owner] : snapshot().owned) EXPECT_NE(owner, psp) << std::hex << segment;
  EXPECT_EQ(m().dos().memory().arena().check(), 0);
}

}  // namespace
}  // namespace qv::utils
