// Screen levels in the level file: pushes, pops and selects, whole records or failures,
// the level file's name, and level operations in the master context under /XM.
#include <gtest/gtest.h>

#include "platform/pc/dos_errors.h"
#include "screenres/colours.h"
#include "screenres/digits.h"
#include "screenres/dos_bios.h"
#include "screenres/errors.h"
#include "screenres/master_context.h"
#include "screenres/screen_levels.h"
#include "tests/screenres/ksc_machine.h"

namespace qv::ksc {
namespace {

using testing::KscTest;

// Checks how the resident keeps up to five screen levels above level 0 in a file, calling push,
// pop and select directly and reading the results from its data. A marker byte and a palette entry
// show which state is in memory, and current_level shows which level it belongs to. Refusals come
// back as 98 or 99 and leave the error list empty, while a failed transfer or open returns a 3000
// number and adds an entry. The /XM test builds on KscTest instead, since it needs its own start
// options.
class LevelTest : public KscTest {
 protected:
  void SetUp() override { ASSERT_EQ(start().how, pc::TerminationType::resident); }
};

TEST_F(LevelTest, FivePushesThenNinetyNineAndPopsBringEachLevelBack) {
  const Resident r = resident();
  // The byte just below the arena's end: a transfer that stopped short would miss it.
  const std::uint16_t mark = static_cast<std::uint16_t>(state::arena.end() - 1);
  set_palette_entry(r, 4, 7, 0x42);
  for (int level = 1; level <= 5; ++level) {
    // The mark is set before the push, so 0x50 goes out with level 0 and 0x54 with level 4. That
    // is why a pop back to level n must find 0x50 + n.
    r.set_u8(mark, static_cast<std::uint8_t>(0x50 + level - 1));
    ASSERT_EQ(push_screen_level(r), 0) << level;
    EXPECT_EQ(r.i16(data::current_level), level);
    EXPECT_EQ(r.i16(state::level_number), level);
    EXPECT_EQ(r.u8(mark), 0) << "a new level starts from the clean state";
    EXPECT_EQ(palette_entry(r, 4, 7), 0x42) << "and keeps the palette";
  }
  r.set_u8(mark, 0x55);
  EXPECT_EQ(push_screen_level(r), 99);
  EXPECT_EQ(r.i16(data::current_level), 5);
  for (int level = 4; level >= 0; --level) {
    ASSERT_EQ(pop_screen_level(r), 0) << level;
    EXPECT_EQ(r.i16(data::current_level), level);
    EXPECT_EQ(r.u8(mark), 0x50 + level);
  }
  EXPECT_EQ(pop_screen_level(r), 98) << "nothing was pushed";
  EXPECT_EQ(r.u8(mark), 0x50);
  EXPECT_EQ(error_count(r), 0);
}

TEST_F(LevelTest, ARecordMovesWholeOrTheOperationFails) {
  const Resident r = resident();
  ASSERT_EQ(push_screen_level(r), 0);
  const std::filesystem::path file = dir() / level_files().at(0);
  // Half a block cannot supply a whole record, so the pop has to fail in the read.
  std::filesystem::resize_file(file, state::block.size / 2);
  EXPECT_EQ(pop_screen_level(r), 3006);
  EXPECT_EQ(r.i16(data::current_level), 1) << "the level changes only after a good transfer";
  ASSERT_EQ(error_count(r), 1);
  EXPECT_EQ(error_entry(r, 0).line, 149);
  EXPECT_EQ(error_entry(r, 0).module, "user");
  // Emptied so that entry 0 is the error of the next call.
  clear_errors(r);
  // Level 3 is in range and not current, so the call passes the 98 and 99 checks and fails in the
  // transfer.
  EXPECT_EQ(select_screen_level(r, 3), 3006);
  EXPECT_EQ(r.i16(data::current_level), 1);
  clear_errors(r);
  std::filesystem::remove(file);
  EXPECT_EQ(push_screen_level(r), 3004);
  EXPECT_EQ(error_entry(r, 0).line, 93);
}

TEST_F(LevelTest, SelectTakesLevelsZeroToFiveButNotTheCurrentOne) {
  const Resident r = resident();
  EXPECT_EQ(select_screen_level(r, 6), 98);
  EXPECT_EQ(select_screen_level(r, -1), 98);
  EXPECT_EQ(select_screen_level(r, 0), 99);
  ASSERT_EQ(push_screen_level(r), 0);
  ASSERT_EQ(push_screen_level(r), 0);
  EXPECT_EQ(select_screen_level(r, 0), 0);
  EXPECT_EQ(r.i16(data::current_level), 0);
  EXPECT_EQ(r.i16(state::level_number), 0);
  EXPECT_EQ(select_screen_level(r, 2), 0);
  EXPECT_EQ(r.i16(data::current_level), 2);
  EXPECT_EQ(error_count(r), 0);
}

TEST_F(KscTest, WithXmALevelOperationRunsThroughInt60) {
  ASSERT_EQ(start("/XM").how, pc::TerminationType::resident);
  const Resident r = resident();
  struct Seen {
    int op, xm, busy;
  };
  std::vector<Seen> seen;
  // Read before the hook goes in, so that chaining reaches the resident's own handler.
  const pc::FarPtr resident60 = m().vector(0x60);
  hook(0x60, [&, resident60](pc::Machine& mm) {
    seen.push_back({r.i16(data::master_op), r.i16(data::opt_xm), r.u16(data::level_op_word)});
    mm.chain(resident60);
  });
  // As inside a request: on the resident's stack.
  const pc::Registers outside = m().regs();
  m().regs().ss = r.data();
  m().regs().sp = block().u16(block::request_sp);
  EXPECT_EQ(push_screen_level(r), 0);
  EXPECT_EQ(select_screen_level(r, 0), 0);
  // Put back before the checks, which then run on the client's registers and stack again.
  m().regs() = outside;
  EXPECT_EQ(r.i16(data::current_level), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].op, master_op::save);
  EXPECT_EQ(seen[1].op, master_op::select);
  // The option reads 0 while the operation runs and 1 again afterwards; level_op_word goes the
  // other way, 1 during and 0 after.
  EXPECT_EQ(seen[0].xm, 0);
  EXPECT_EQ(seen[0].busy, 1);
  EXPECT_EQ(r.i16(data::opt_xm), 1);
  EXPECT_EQ(r.u16(data::level_op_word), 0);
  EXPECT_EQ(block().u16(block::context_block), block().segment());
}

TEST_F(LevelTest, LevelFileNamesCountUpAndTheSearchEnds) {
  const Resident r = resident();
  const std::string stem = "US" + r.text(data::per_user);
  r.set_u16(data::name_counter, 0);
  std::uint16_t handle = 0;
  ASSERT_EQ(create_level_file(r, handle), 0);
  close_file(r, handle);
  EXPECT_EQ(r.text(data::level_file_name), "C:\\" + stem + "001.HLV");
  // With 001 made above, 002 to 999 fill every three-digit number. The search must then give up
  // with an error and an empty name.
  for (int n = 2; n < 1000; ++n) std::ofstream(dir() / (stem + digits_text(static_cast<std::uint32_t>(n), 3) + ".HLV"));
  r.set_u16(data::name_counter, 0);
  EXPECT_EQ(create_level_file(r, handle), pc::dos_error::file_exists);
  EXPECT_EQ(r.text(data::level_file_name), "");
}

}  // namespace
}  // namespace qv::ksc
