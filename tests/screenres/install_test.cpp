// Installation: the control block as another program reads it, what stays resident, the
// second start, the query, and starts that fail without leaving anything behind.
#include <gtest/gtest.h>

#include "platform/pc/bios_data_area.h"
#include "platform/pc/dos_psp.h"
#include "screenres/digits.h"
#include "screenres/install.h"
#include "screenres/resident_layout.h"
#include "screenres/screen_levels.h"
#include "tests/screenres/ksc_machine.h"

namespace qv::ksc {
namespace {

using testing::KscMachine;
using testing::KscTest;

// Runs KSCSCREEN on a simulated PC and reads the outcome from outside: the vector table, memory
// and the folder behind drive C. Vector 65h leads to the control block, whose segment words lead
// on to the PSP, the code and the data. Snapshots are the yardstick: a failed start must match the
// one taken before it, a repeated start the one taken after the first. Tests that need another
// configuration build their own machine, because it is fixed at construction.
TEST_F(KscTest, ControlBlockReadsAsTheUnloaderAndAHostExpectIt) {
  const testing::Snapshot before = snapshot();
  pc::ExecResult run = start();
  ASSERT_EQ(run.how, pc::TerminationType::resident);
  EXPECT_EQ(run.exit_code, 0);

  const pc::FarPtr v65 = m().vector(0x65);
  EXPECT_EQ(v65.offset, 0);
  ResidentBlock b(mem(), v65.segment);
  EXPECT_EQ(b.u8(block::jump), 0xE9);
  // E9h is a near jump whose distance counts from the end of its own three bytes, so size - 3
  // lands on the first byte after the block.
  EXPECT_EQ(b.u16(block::jump + 1), block::size - 3);
  EXPECT_TRUE(b.signed_here());
  EXPECT_EQ(mem().read_string(v65.plus(3).linear(), 10), "KSCSCREEN");

  const std::uint16_t psp = b.u16(block::resident_psp), cs = v65.segment, ds = b.u16(block::own_ds);
  // The PSP takes 100h bytes, or 10h paragraphs, and the code follows directly.
  EXPECT_EQ(psp + 0x10, cs);
  EXPECT_EQ(b.u16(block::master_psp), psp);
  for (std::uint16_t f : {block::context_block, block::master_block, block::own_cs}) EXPECT_EQ(b.u16(f), cs);
  for (std::uint16_t f : {block::handler_ds, block::master_ds}) EXPECT_EQ(b.u16(f), ds);
  // Going resident moved the data down over the start-up code.
  EXPECT_EQ(ds, cs + code::resident_end / 16);
  EXPECT_EQ(b.u16(block::request_sp), b.u16(block::initial_sp));
  EXPECT_EQ(b.u16(block::fixed_one), 1);
  EXPECT_EQ(b.u16(block::install_video_mode), 3);
  for (std::uint16_t f : {block::ems_map_handle, block::spare_ems_handle, block::context_psp}) EXPECT_EQ(b.u16(f), 0);

  // The saved vectors are those found before installation.
  for (std::uint8_t n : saved_vector_numbers) {
    // The snapshot holds raw bytes, four to a vector, offset first and low byte first. Vector 09h
    // is bytes 36 to 39, with its segment in 38 and 39.
    pc::FarPtr found{static_cast<std::uint16_t>(before.vectors[n * 4 + 2] | before.vectors[n * 4 + 3] << 8),
                     static_cast<std::uint16_t>(before.vectors[n * 4] | before.vectors[n * 4 + 1] << 8)};
    EXPECT_EQ(b.saved_vector(n), found) << std::hex << int(n);
  }
  for (std::uint8_t n : {0x05, 0x09, 0x60}) EXPECT_EQ(m().vector(n).segment, cs) << std::hex << int(n);

  // The pointers lead into the data: the level file's name, no second name, the busy area.
  const pc::FarPtr name = b.far(block::level_file_name);
  EXPECT_EQ(name.segment, ds);
  const std::string level_file = mem().read_string(name.linear(), 64);
  // The name carries the last three decimal digits of the PSP segment: 1234h is 4660, which gives
  // C:\US660000.HLV.
  EXPECT_EQ(level_file, "C:\\US" + digits_text(psp % 1000u, 3) + "000.HLV");
  EXPECT_EQ(std::filesystem::file_size(dir() / level_file.substr(3)), 7u * state::block.size);
  EXPECT_EQ(b.far(block::second_file_name), (pc::FarPtr{ds, 0}));
  EXPECT_EQ(mem().read8(pc::linear(ds, 0)), 0);
  const pc::FarPtr busy = b.far(block::busy_flag);
  EXPECT_EQ(busy.segment, ds);
  EXPECT_EQ(mem().read16(busy.linear()), 0);
  EXPECT_EQ(mem().read16(busy.plus(4).linear()), 0);

  // Only the resident stays: the block ends with the kept data.
  const Resident r = resident();
  // The paragraph before a DOS memory block describes it, with the size in paragraphs as the word
  // at offset 3.
  const std::uint16_t size = mem().read16(pc::linear(static_cast<std::uint16_t>(psp - 1), 3));
  EXPECT_EQ(size, ds - psp + kept_paragraphs(r));
  EXPECT_LT(size * 16u, code::image_size + data::size);
  EXPECT_EQ(mem().read16(pc::linear(psp, pc::psp::end_of_memory)), psp + size);
  EXPECT_EQ(m().native_code().live_count(), before.live_handlers + 5);
}

TEST_F(KscTest, SecondStartEndsAtOnceWithZeroAndLeavesTheFirst) {
  ASSERT_EQ(start().how, pc::TerminationType::resident);
  const testing::Snapshot first = snapshot();
  std::vector<std::uint8_t> block_bytes(block::size);
  mem().read_block(pc::linear(block().segment(), 0), block_bytes);

  // The option given here must not reach the first resident, whose control block is compared byte
  // for byte below.
  pc::ExecResult again = start("/ER=0");
  EXPECT_EQ(again.how, pc::TerminationType::normal);
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(snapshot(), first);
  std::vector<std::uint8_t> now(block::size);
  mem().read_block(pc::linear(block().segment(), 0), now);
  EXPECT_EQ(now, block_bytes);
  EXPECT_EQ(level_files().size(), 1u);
}

TEST(KscQuery, AnswersZeroOrWithXmTheBlock) {
  // A machine per option, since a repeated start would end at once and leave the first resident in
  // place.
  for (std::string_view options : {"", "/xm"}) {
    KscMachine k;
    ASSERT_EQ(k.start(options).how, pc::TerminationType::resident);
    auto [ax, bx] = k.client().query();
    EXPECT_EQ(ax, options.empty() ? 0 : k.block().segment()) << options;
    EXPECT_EQ(bx, 0) << options;
  }
}

TEST(KscVideo, ModeByAdapterAndOption) {
  struct Case {
    bool mono;
    const char* options;
    int mode;
  } cases[] = {{false, "", 3}, {false, "/MO", 2}, {true, "", 7}, {true, "/MO", 7}};
  for (const auto& c : cases) {
    pc::MachineConfig config;
    config.mono_adapter = c.mono;
    KscMachine k(config);
    ASSERT_EQ(k.start(c.options).how, pc::TerminationType::resident);
    EXPECT_EQ(k.m().video().mode(), c.mode) << c.options;
    // On a colour machine the block holds 3 even when /MO has switched the screen to mode 2.
    EXPECT_EQ(k.block().u16(block::install_video_mode), c.mono ? 7 : 3);
    if (c.mode != 2) {  // a mode set afterwards homes the cursor
      // The high byte is the row; the screen's rows run from 0 to 24.
      EXPECT_EQ(k.mem().read16(pc::bda::at(pc::bda::cursor_positions)) >> 8, 25) << "the cursor is parked below";
    }
  }
}

// A start that fails ends with 1 and leaves vectors, memory and drive as they were.
void expect_failed_start(KscMachine& k, std::string_view options) {
  // Expects a machine without a resident, whose level file would fail the check for none below.
  const testing::Snapshot before = k.snapshot();
  pc::ExecResult run = k.start(options);
  EXPECT_EQ(run.how, pc::TerminationType::normal) << options;
  EXPECT_EQ(run.exit_code, 1) << options;
  EXPECT_EQ(k.snapshot(), before) << options;
  EXPECT_TRUE(k.level_files().empty()) << options;
  EXPECT_FALSE(std::filesystem::exists(k.dir() / "ERROR.LOG")) << options;
}

TEST_F(KscTest, BadOptionsAndAnUnreadableColourFileEndWithOne) {
  const std::string long_name(67, 'A');
  // The cases can share a machine because a failed start leaves it unchanged. In /ER=1 /XX the bad
  // option stops the start although another came before it.
  for (const std::string& options : std::vector<std::string>{"/ZZ", "XM", "/CF/FP", "/SP", "/CF", "/X", "/", "/ER=1 /XX", "/CF=" + long_name,
                              "/FP=C:\\" + long_name, "/CF=NOPE.COL", "/FP=C:\\NOSUCH"})
    expect_failed_start(*this, options);
  // The default colour file may be missing; the start then goes on.
  EXPECT_EQ(start("/cf=defaults.col").how, pc::TerminationType::resident);
}

TEST(KscStartFailure, NoComspecOrNoRoomForTheLevelFile) {
  pc::MachineConfig no_comspec;
  no_comspec.environment = {"PATH=C:\\"};
  KscMachine a(no_comspec);
  expect_failed_start(a, "");

  pc::MachineConfig full_disk;
  // One byte less than the level file takes, so the check is tried right at its limit.
  full_disk.reported_free_bytes = 7u * state::block.size - 1;
  KscMachine b(full_disk);
  expect_failed_start(b, "");
}

TEST_F(KscTest, ColourFileOfAnotherNameIsRead) {
  std::string colours(360, '\xFF');
  colours[0] = 0x0B;                 // class 0, slot 0: 0Bh ...
  colours[180] = 0x1E;               // ... becomes 1Eh
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // start reads it.
  std::ofstream(dir() / "MY.COL", std::ios::binary) << colours;
  ASSERT_EQ(start("/CF=my.col").how, pc::TerminationType::resident);
  EXPECT_EQ(resident().u8(state::palette.at), 0x1E);
}

TEST_F(KscTest, F9IsAPopUpKeyWithoutALookupModule) {
  ASSERT_EQ(start().how, pc::TerminationType::resident);
  // F9 has key code 181: scan code 43h is 67, plus 114. Entries take three bytes, so this is byte
  // 181 * 3 + 1 = 544 of the table.
  EXPECT_EQ(resident().u8(static_cast<std::uint16_t>(data::key_table.at + 181 * 3 + 1)), 8);
  // The resident has to go first, or the next start would keep its table and never show the effect
  // of the new file.
  ASSERT_EQ(run("UNLOAD").exit_code, 0);
  std::ofstream(dir() / "SCREEN.INT") << "x";
  ASSERT_EQ(start().how, pc::TerminationType::resident);
  EXPECT_EQ(resident().u8(static_cast<std::uint16_t>(data::key_table.at + 181 * 3 + 1)), 0);
}

}  // namespace
}  // namespace qv::ksc
