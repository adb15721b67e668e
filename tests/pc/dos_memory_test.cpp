// The MCB chain through allocate, resize, free and staying resident, and the program
// loader's PSP, environment and command tail.
#include <gtest/gtest.h>

#include "platform/pc/dos_files.h"
#include "platform/pc/memory_map.h"
#include "tests/pc/pc_fixture.h"

namespace qv::pc {
namespace {

using testing::PcTest;

class DosMemoryTest : public PcTest {
 protected:
  MemoryArena& arena() { return m().dos().memory().arena(); }
  // Checks the chain from end to end: it starts at the first block, the last one carries the end
  // mark Z, and that one stops exactly at the end of the arena. An ASSERT here leaves only this
  // helper, and the test goes on with the failure recorded.
  void expect_chain_whole() {
    ASSERT_EQ(arena().check(), 0);
    auto bs = arena().blocks();
    ASSERT_FALSE(bs.empty());
    EXPECT_EQ(bs.front().mcb, map::first_mcb);
    EXPECT_EQ(bs.back().type, 'Z');
    EXPECT_EQ(bs.back().segment + bs.back().paragraphs, map::arena_end);
  }
  // This is the largest single block, not the sum, so it returns to its old value only when freed
  // neighbours have been joined again.
  std::uint16_t free_now() { return arena().largest_free(); }
};

TEST_F(DosMemoryTest, ChainStaysWholeThroughAllocateResizeAndFree) {
  std::uint16_t before = free_now();
  Registers a = dos(0x4800, 0x100);
  Registers b = dos(0x4800, 0x200);
  ASSERT_FALSE(a.carry());
  ASSERT_FALSE(b.carry());
  // One paragraph goes to the second block's header, hence 101h and not 100h.
  EXPECT_EQ(b.ax, a.ax + 0x101);  // first fit, right after
  expect_chain_whole();

  // Cutting 100h down to 80h leaves 80h paragraphs behind it: one for a new header and 7Fh free.
  Registers shrink = regs(0x4A00, 0x80);
  shrink.es = a.ax;
  EXPECT_FALSE(dos(shrink).carry());
  expect_chain_whole();
  // The block can have its own 80h, the header's 1 and the free 7Fh, together 100h. Asking for
  // 101h is one too many.
  Registers grow = regs(0x4A00, 0x101);
  grow.es = a.ax;
  Registers g = dos(grow);
  EXPECT_TRUE(g.carry());  // b sits behind it
  EXPECT_EQ(g.ax, dos_error::insufficient_memory);
  EXPECT_EQ(g.bx, 0x100);  // what it can have: its own and the freed tail

  Registers fr = regs(0x4900);
  fr.es = b.ax;
  EXPECT_FALSE(dos(fr).carry());
  expect_chain_whole();
  // With b free the room is 100h + 1 + 200h = 301h, since b's header paragraph is gained too, so
  // 300h fits.
  grow.bx = 0x300;
  EXPECT_FALSE(dos(grow).carry());  // now it grows over the freed block
  expect_chain_whole();
  fr.es = a.ax;
  EXPECT_FALSE(dos(fr).carry());
  expect_chain_whole();
  EXPECT_EQ(free_now(), before);

  // No block can be FFFFh paragraphs long, so programs use this request to learn the largest free
  // size from BX.
  Registers all = dos(0x4800, 0xFFFF);
  EXPECT_TRUE(all.carry());
  EXPECT_EQ(all.ax, dos_error::insufficient_memory);
  EXPECT_EQ(all.bx, before);
}

TEST_F(DosMemoryTest, BadBlocksAndABrokenChainAreRefused) {
  Registers fr = regs(0x4900);
  fr.es = 0x5000;  // not a block
  EXPECT_EQ(dos(fr).ax, dos_error::invalid_block);
  std::uint16_t seg = scratch(0x10);
  // The header sits one paragraph below the block and begins with its type byte, M or Z. With X
  // there the walk along the chain cannot go on, and allocation fails as well.
  mem().write8(linear(static_cast<std::uint16_t>(seg - 1), 0), 'X');
  EXPECT_EQ(arena().check(), dos_error::mcb_destroyed);
  Registers a = dos(0x4800, 0x10);
  EXPECT_TRUE(a.carry());
  EXPECT_EQ(a.ax, dos_error::mcb_destroyed);
}

TEST_F(DosMemoryTest, ListOfListsLeadsToTheFirstBlock) {
  Registers lol = dos(0x5200);
  // Function 52h returns ES:BX, and the word just before that address holds the segment of the
  // first block.
  EXPECT_EQ(mem().read16(linear(lol.es, static_cast<std::uint16_t>(lol.bx - 2))), map::first_mcb);
}

TEST_F(DosMemoryTest, ProgramGetsPspEnvironmentAndTail) {
  ProgramStart seen;
  std::string env, tail;
  std::uint16_t parent = 0, current = 0;
  // The two image bytes are there so that the program can check it was loaded: BBh has to be found
  // at offset 1 of its code segment.
  m().programs().add(Program{"SHOW", {0xAA, 0xBB}, 0x400, [&](Machine& mm, const ProgramStart& s) {
    seen = s;
    current = mm.call(0x21, regs(0x6200)).bx;
    Memory& me = mm.memory();
    parent = me.read16(linear(s.psp, psp::parent));
    std::uint16_t e = me.read16(linear(s.psp, psp::environment));
    // The environment is full of zero bytes that separate its strings, so it is copied by length
    // and not read as one string.
    for (std::uint32_t i = 0; i < 200; ++i) env.push_back(static_cast<char>(me.read8(linear(e, 0) + i)));
    // The tail's length is at PSP offset 80h and its text from 81h. A carriage return follows the
    // text but is not counted.
    tail = me.read_string(linear(s.psp, 0x81), me.read8(linear(s.psp, 0x80)));
    EXPECT_EQ(me.read8(linear(s.code_segment, 1)), 0xBB);
    EXPECT_EQ(me.read8(linear(s.psp, 0x81 + static_cast<std::uint16_t>(tail.size()))), 0x0D);
    return 3;
  }});
  auto r = m().programs().exec("c:\\show.exe", " -i  two");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(current, seen.psp);
  EXPECT_EQ(parent, m().dos().root_psp());
  // The PSP takes 256 bytes, which is 10h paragraphs, and the code follows directly.
  EXPECT_EQ(seen.code_segment, seen.psp + 0x10);
  // The arguments are split at runs of spaces, while the raw tail keeps both spaces before "two".
  EXPECT_EQ(seen.args, (std::vector<std::string>{"C:\\SHOW.EXE", "-i", "two"}));
  EXPECT_EQ(tail, " -i  two");
  EXPECT_NE(env.find("COMSPEC=C:\\COMMAND.COM"), std::string::npos);
  // After the double zero that ends the variables come the word 1 and the program's full path. The
  // length is given because the string would otherwise end at its first zero.
  EXPECT_NE(env.find(std::string("\0\0\x01\0C:\\SHOW.EXE\0", 17)), std::string::npos);
  EXPECT_EQ(m().dos().process().current_psp(), m().dos().root_psp());
  expect_chain_whole();
  for (const auto& b : arena().blocks()) EXPECT_NE(b.owner, seen.psp);  // all given back
  EXPECT_EQ(m().programs().exec("NOSUCH", "").error, dos_error::file_not_found);
}

TEST_F(DosMemoryTest, ResidentProgramKeepsItsMemoryAndHandlersUntilFreed) {
  std::uint16_t before = free_now();
  int calls = 0;
  m().programs().add(Program{"TSR", {}, 0x400, [&](Machine& mm, const ProgramStart& s) {
    mm.bind(FarPtr{s.code_segment, 0x100}, [&](Machine&) { ++calls; });
    // Function 25h with AL 60h points INT 60h at the handler bound inside the program's own block,
    // so the handler's life depends on that memory.
    Registers set = regs(0x2560, 0, 0, 0x100);
    set.ds = s.code_segment;
    mm.call(0x21, set);
    mm.call(0x21, regs(0x3100, 0, 0, 0x30));  // keep 30h paragraphs
    ADD_FAILURE() << "31h returned";
    return 0;
  }});
  auto r = m().programs().exec("TSR", "");
  EXPECT_EQ(r.how, TerminationType::resident);
  expect_chain_whole();
  // Two blocks must stay under the program's PSP: its own, cut to the 30h paragraphs asked for,
  // and its environment.
  bool kept_env = false, kept_block = false;
  for (const auto& b : arena().blocks()) {
    if (b.owner != r.psp) continue;
    if (b.segment == r.psp) {
      kept_block = true;
      EXPECT_EQ(b.paragraphs, 0x30);
      EXPECT_EQ(b.name, "TSR");
    } else {
      kept_env = true;
    }
  }
  EXPECT_TRUE(kept_block);
  EXPECT_TRUE(kept_env);
  m().interrupt(0x60);
  EXPECT_EQ(calls, 1);

  // Unloading as a utility does it: free the environment and the block.
  Registers fe = regs(0x4900);
  // The environment's segment is stored in the PSP, so it is read before the block that holds the
  // PSP is freed.
  fe.es = mem().read16(linear(r.psp, psp::environment));
  EXPECT_FALSE(dos(fe).carry());
  fe.es = r.psp;
  EXPECT_FALSE(dos(fe).carry());
  expect_chain_whole();
  EXPECT_EQ(free_now(), before);
  // The vector still points at the old address, but freeing the block took the handler away, so
  // the call throws.
  EXPECT_THROW(m().interrupt(0x60), DeadVectorError);

  // A new program loaded at the same PSP does not bring the old handler back.
  m().programs().add(Program{"AGAIN", {}, 0x400, [&](Machine& mm, const ProgramStart& s) {
    // First fit gives the new program the same place, which puts the stale vector inside live
    // memory again. It must still count as dead.
    EXPECT_EQ(s.psp, r.psp);
    EXPECT_THROW(mm.interrupt(0x60), DeadVectorError);
    return 0;
  }});
  m().programs().exec("AGAIN", "");
}

TEST_F(DosMemoryTest, ProgramsHandlesCloseWhenItEndsButNotWhenResident) {
  // The ordinary run comes first because the resident one leaves its file open; the other way
  // round, the count would not come back to 0.
  for (bool resident : {false, true}) {
    SCOPED_TRACE(resident);
    m().programs().add(Program{"OPENER", {}, 0x400, [resident](Machine& mm, const ProgramStart& s) {
      mm.memory().write_asciiz(linear(s.code_segment, 0), "KEEP.TXT");
      Registers c;
      c.ax = 0x3C00;
      c.ds = s.code_segment;
      EXPECT_FALSE(mm.call(0x21, c).carry());
      if (resident) {
        Registers k;
        k.ax = 0x3100;
        k.dx = 0x40;
        mm.call(0x21, k);
      }
      return 0;
    }});
    m().programs().exec("OPENER", "");
    EXPECT_EQ(m().dos().files().open_count(), resident ? 1 : 0);
  }
}

}  // namespace
}  // namespace qv::pc
