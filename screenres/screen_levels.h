// Screen levels: up to six screen states (levels 0-5) kept in the level file, so that a
// client can save the whole screen, work on a fresh one and come back.
//
// The level file holds 7 records of the screen state's size S, record n at byte n x S:
// levels 0-5, then the clean state written at start-up. A record is the state block's bytes
// as they lie in the data segment (its references are data offsets, so a record read back
// into the same block is valid as it stands). The file is named directory + "US" + the
// per-user number + a 3-digit counter + ".HLV", created exclusively at start-up and deleted
// by the unloader.
#pragma once

#include <cstdint>

#include "screenres/resident.h"

namespace qv::ksc {

inline constexpr int top_level = 5;
inline constexpr int clean_record = 6;

// Saves the state as the current level and starts the next one from the clean state.
int push_screen_level(const Resident& r);
// Goes back to the level below with everything it held.
int pop_screen_level(const Resident& r);
// Saves the current level and loads level 0-5.
int select_screen_level(const Resident& r, int level);

// The operations themselves, in the context they run in (INT 60h runs them in the master's).
int save_screen_level(const Resident& r);
int load_screen_level(const Resident& r);
int switch_screen_level(const Resident& r, int level);

// Makes a new level file in the directory of the data and leaves it open in `handle`: 0,
// 98 when neither its drive nor the current one has room, else the DOS error.
int create_level_file(const Resident& r, std::uint16_t& handle);
// Start-up: creates the level file and writes the state into all its records.
int init_level_file(const Resident& r);

}  // namespace qv::ksc
