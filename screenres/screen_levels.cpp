/*
 * Keeps whole screen states on disk, moving the state block to or from a numbered record in one
 * piece, so one level is live in memory at a time. Start-up creates the file and fills its
 * records; push, pop and select then open it by its stored name and close it again. Push and
 * select write the live level out before reading another record over it, while pop discards it.
 * With /XM on, the three run through the master context.
 */
#include "screenres/screen_levels.h"

#include <string>

#include "platform/pc/dos_errors.h"
#include "screenres/digits.h"
#include "screenres/dos_bios.h"
#include "screenres/errors.h"
#include "screenres/master_context.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t record_size = state::block.size;
constexpr int name_tries = 1000;
constexpr std::size_t name_limit = 63;
constexpr std::uint8_t read_function = 0x3F, write_function = 0x40;

// One whole record between the state block and the file; a part counts as a failure.
bool move_record(const Resident& r, std::uint16_t handle, int record, std::uint8_t function) {
  // The offset is computed in 32 bits because it outgrows a word: record 6 starts at 6 x 17340 =
  // 104040.
  if (!seek_file(r, handle, 0, static_cast<std::uint32_t>(record) * record_size).ok) return false;
  std::uint16_t moved = 0;
  return handle_transfer(r, function, handle, r.far(state::block.at), record_size, moved) == 0 &&
         moved == record_size;
}

// A failed step records its error and gives up the file it opened.
int fail(const Resident& r, std::uint16_t handle, int number, int line, std::string_view module) {
  close_file(r, handle);
  return record_error(r, number, line, module);
}

// The handle means something only when ok is true; otherwise it holds whatever DOS left in AX.
struct LevelFile {
  bool ok;
  std::uint16_t handle;
};

LevelFile open_level_file(const Resident& r) {
  DosResult f = open_file(r, data::level_file_name.at, 0x02);
  return {f.ok, f.ax};
}

int current_level(const Resident& r) { return r.i16(data::current_level); }

// The level is kept twice. level_number lies inside the state block and is replaced by each record
// read; current_level lies outside it and survives.
void set_level(const Resident& r, int level) {
  r.set_i16(data::current_level, level);
  r.set_i16(state::level_number, level);
}

// With /XM a level operation runs in the master context, with /XM off meanwhile and the
// level-operation word telling the host that one is in progress.
int level_operation(const Resident& r, int operation, int level, int (*direct)(const Resident&, int)) {
  const std::int16_t xm = r.i16(data::opt_xm);
  if (!xm) return direct(r, level);
  r.set_i16(data::opt_xm, 0);
  r.set_u16(data::level_op_word, 1);
  int result = call_in_master_context(r, operation, level);
  r.set_u16(data::level_op_word, 0);
  // Puts back the value found, not a plain 1.
  r.set_i16(data::opt_xm, xm);
  r.set_u16(data::shadow_ref, data::shadow_screen.at);
  return result;
}

}  // namespace

int save_screen_level(const Resident& r) {
  if (current_level(r) >= top_level) return 99;
  // The palette is part of the state block, so reading the clean record would replace it. A copy
  // outside the block carries the caller's palette into the new level.
  for (std::uint16_t i = 0; i < state::palette.size; ++i)
    r.set_u8(static_cast<std::uint16_t>(data::palette_copy.at + i), r.u8(static_cast<std::uint16_t>(state::palette.at + i)));
  LevelFile f = open_level_file(r);
  if (!f.ok) return record_error(r, 3004, 93, module::user);
  if (!move_record(r, f.handle, current_level(r), write_function)) return fail(r, f.handle, 3007, 96, module::user);
  if (!move_record(r, f.handle, clean_record, read_function)) return fail(r, f.handle, 3006, 100, module::user);
  if (!close_file(r, f.handle).ok) return record_error(r, 3005, 105, module::user);
  // The clean record brings in its own level_number, 6, so both copies are set here, and only once
  // the file work has succeeded.
  set_level(r, current_level(r) + 1);
  for (std::uint16_t i = 0; i < state::palette.size; ++i)
    r.set_u8(static_cast<std::uint16_t>(state::palette.at + i), r.u8(static_cast<std::uint16_t>(data::palette_copy.at + i)));
  return 0;
}

int load_screen_level(const Resident& r) {
  // Nothing was pushed: there is no level below to read.
  if (current_level(r) <= 0) return 98;
  LevelFile f = open_level_file(r);
  if (!f.ok) return record_error(r, 3004, 143, module::user);
  const int below = current_level(r) - 1;
  if (!move_record(r, f.handle, below, read_function)) return fail(r, f.handle, 3006, 149, module::user);
  // level_number needs no change: it came in with the record, which was stored under that number.
  r.set_i16(data::current_level, below);
  if (!close_file(r, f.handle).ok) return record_error(r, 3005, 152, module::user);
  return 0;
}

int switch_screen_level(const Resident& r, int level) {
  if (level < 0 || level > top_level) return 98;
  if (level == r.i16(state::level_number)) return 99;
  LevelFile f = open_level_file(r);
  if (!f.ok) return record_error(r, 3004, 198, module::user);
  // The write must come first, since the read below fills the same memory.
  if (!move_record(r, f.handle, current_level(r), write_function)) return fail(r, f.handle, 3007, 201, module::user);
  if (!move_record(r, f.handle, level, read_function)) return fail(r, f.handle, 3006, 204, module::user);
  if (!close_file(r, f.handle).ok) return record_error(r, 3005, 207, module::user);
  set_level(r, level);
  return 0;
}

int push_screen_level(const Resident& r) {
  // Saving takes no level, so the 0 is a filler that the lambda drops to fit the common signature.
  return level_operation(r, master_op::save, 0, [](const Resident& x, int) { return save_screen_level(x); });
}

int pop_screen_level(const Resident& r) {
  return level_operation(r, master_op::load, 0, [](const Resident& x, int) { return load_screen_level(x); });
}

int select_screen_level(const Resident& r, int level) {
  return level_operation(r, master_op::select, level, switch_screen_level);
}

int create_level_file(const Resident& r, std::uint16_t& handle) {
  // Room for all seven records, rounded up to a multiple of 16: 7 x 17340 = 121380 becomes 121392.
  const std::uint32_t needed = (7u * record_size + 15u) & ~15u;
  std::string dir = r.text(data::level_dir);
  auto room_on = [&](char letter) {
    std::uint32_t free_bytes = 0;
    // Clearing bit 5 folds lower case to upper, and DOS counts drives from 1: 'c' gives 3.
    auto drive = static_cast<std::uint8_t>((letter & 0xDF) - 'A' + 1);
    return free_space(r, drive, free_bytes) && free_bytes >= needed;
  };
  auto give_up = [&](int code) {
    // Zeroing the whole name matters, because a first byte of 0 followed by a nonzero byte would
    // name an EMS handle.
    r.fill(data::level_file_name, 0);
    return code;
  };
  if (dir.empty() || !room_on(dir[0])) {
    char current = static_cast<char>('A' + call_with_dl(r, 0x19, 0));
    if (!room_on(current)) return give_up(98);
    if (dir.empty()) return give_up(pc::dos_error::path_not_found);
    // Only the drive letter changes; the rest of the directory is kept and tried on the current
    // drive.
    dir[0] = current;
  }
  for (int tries = 0; tries < name_tries; ++tries) {
    std::uint16_t counter = r.u16(data::name_counter);
    // The counter advances before the attempt, so a name that is taken is not tried again in the
    // next round.
    r.set_u16(data::name_counter, static_cast<std::uint16_t>(counter + 1));
    std::string name = dir + "US" + r.text(data::per_user) + digits_text(counter, 3) + ".HLV";
    if (name.size() > name_limit) return give_up(pc::dos_error::path_not_found);
    r.set_text(data::level_file_name, name);
    DosResult f = create_file(r, data::level_file_name.at, true);
    if (f.ok) {
      handle = f.ax;
      return 0;
    }
    // Only a name collision is worth another try; any other DOS error ends the search at once.
    if (f.ax != pc::dos_error::file_exists) return give_up(f.ax);
  }
  return give_up(pc::dos_error::file_exists);
}

int init_level_file(const Resident& r) {
  r.set_i16(state::explicit_level, 0);
  r.set_i16(state::popup_levels, 0);
  r.set_u16(state::redisplay_start, 0);
  r.set_u16(state::redisplay_end, 2000);
  std::uint16_t handle = 0;
  if (create_level_file(r, handle) != 0) return record_error(r, 3003, 675, module::initscr);
  for (int n = 0; n <= clean_record; ++n) {
    // Each record carries its own number, so that a later load finds level_number already right.
    r.set_i16(state::level_number, n);
    if (!move_record(r, handle, n, write_function)) return fail(r, handle, 3007, 684, module::initscr);
  }
  // The loop leaves level_number at 6, the clean record's number; work starts on level 0.
  set_level(r, 0);
  if (!close_file(r, handle).ok) return record_error(r, 3005, 691, module::initscr);
  return 0;
}

}  // namespace qv::ksc
