// The record database engine: keyed files of fixed-layout records (a B-tree index file, a data
// file and, for records with memo fields, a memo file), its seventeen operations reached
// through an indirection table per database identifier, and the database-identifier layer
// through which the program calls them. Single-user and single-threaded; nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "database/diag.h"
#include "database/env.h"
#include "database/io_status.h"
#include "database/page_cache.h"

namespace qv::db {

inline constexpr int kMaxFiles = 8;
inline constexpr int kMaxSegments = 5;
inline constexpr int kMaxIdentifiers = 4;
inline constexpr int kLayerBufferSize = 11264;

// Field type codes.
enum field_type : std::int16_t {
  FT_TEXT = 0, FT_INT16 = 1, FT_INT32 = 2, FT_REAL4 = 3, FT_REAL8 = 4, FT_TEXT5 = 5,
  FT_MEMO = 7, FT_INT = 8
};

// One field of the program record; an array of them ends with a row whose name is null.
struct field_definition {
  const char* name;
  std::int16_t type;
  std::int16_t length;
  std::int16_t offset;  // in the program record
  std::int16_t spare[2];
};

// One key; an array of them ends with a row whose segment count is negative.
struct key_definition {
  std::int16_t segments;  // 1 to 5
  std::int16_t dups;      // 1: equal values allowed
  std::int16_t seg_offset[kMaxSegments];
  std::int16_t seg_length[kMaxSegments];
  std::int16_t seg_field[kMaxSegments];
};

// One of the eight open logical files, filled by the layer (open_file) and read by the engine.
struct open_file_slot {
  std::int16_t data_handle = -1;  // set by the engine: 1 while the data file is open, else -1
  std::int16_t identifier = 0;
  std::int16_t selected_key = 0;  // from 0
  std::int16_t record_length = 0;
  std::int16_t field_count = 0;
  std::int16_t key_count = 0;
  std::int16_t lock_retries = 0;
  std::int16_t open_flags = 0;  // value 2: delete the files and create them anew
  std::int16_t match_mode = 0;  // 0 positioned, 1 exact, 99 all segments but the last
  field_definition* fields = nullptr;
  const key_definition* keys = nullptr;
  char file_name[50] = {};
  std::uint8_t in_use = 0;
  std::uint8_t spare = 0;
};

extern std::array<open_file_slot, kMaxFiles> open_file_slots;

// The engine's operations as the indirection table holds them.
using init_op = io_status (*)(int fd, const char* text);
using name_op = io_status (*)(int fd, const char* base_name);
using open_op = io_status (*)(int fd, int word);
using record_op = io_status (*)(int fd, byte_span record);
using select_op = io_status (*)(int fd);
using hook_op = io_status (*)(int fd, const void* argument);

// Per database identifier, the operations in slot order (slot 1 INIT ... slot 21 NAME).
struct indirection_table {
  std::uint32_t reserved = 0;
  init_op init = nullptr;      // 1
  open_op open = nullptr;      // 2
  open_op close = nullptr;     // 3
  record_op add = nullptr;     // 4
  record_op del = nullptr;     // 5
  record_op find = nullptr;    // 6
  record_op first = nullptr;   // 7
  record_op last = nullptr;    // 8
  record_op lock = nullptr;    // 9
  record_op next = nullptr;    // 10
  record_op prev = nullptr;    // 11
  record_op unlock = nullptr;  // 12
  record_op update = nullptr;  // 13
  hook_op hook14 = nullptr;    // 14
  hook_op login = nullptr;     // 15
  hook_op hook16 = nullptr;    // 16
  hook_op hook17 = nullptr;    // 17
  hook_op hook18 = nullptr;    // 18
  select_op select = nullptr;  // 19
  record_op reread = nullptr;  // 20
  name_op name = nullptr;      // 21
};

// Identifiers count from 1; entry 0 is unused.
extern std::array<indirection_table, kMaxIdentifiers + 1> indirection_tables;

// Fills the identifier's table with this engine's operations.
void install_driver(int identifier);

// ---- The operations (normally reached through the table). fd is the file number 0..7. ----
io_status op_init(int fd, const char* text);
io_status op_name(int fd, const char* base_name);
io_status op_open(int fd, int word);
io_status op_close(int fd, int word);
io_status op_select(int fd);
io_status op_find(int fd, byte_span record);
io_status op_first(int fd, byte_span record);
io_status op_last(int fd, byte_span record);
io_status op_next(int fd, byte_span record);
io_status op_prev(int fd, byte_span record);
io_status op_reread(int fd, byte_span record);
io_status op_advance(int fd, byte_span record, int direction);
io_status op_add(int fd, byte_span record);
io_status op_update(int fd, byte_span record);
io_status op_delete(int fd, byte_span record);
io_status op_lock(int fd, byte_span record);
io_status op_unlock(int fd, byte_span record);

// The three file names of a base name, each given ".DAT", ".IDX" or ".MEM" by the naming rule:
// an extension of the base name is kept for the data file and replaced for the other two.
// Existing files are found without regard to case (Env::resolve).
struct file_names {
  std::string data, index, memo;
};
file_names build_file_names(const std::string& base_name);

// ---- The database-identifier layer. ----
io_status init_file(const char* text, const char* user, const char* password, int identifier);
io_status login(const char* user, const char* password, int identifier);
// The slot number (0..7), or a negative status.
int open_file(const char* name, int record_length, const key_definition* keys,
              field_definition* fields, int open_flags, int identifier);
io_status close_file(int slot);
io_status select_key(int slot, int key, int match_mode, int lock_retries);
io_status find_rec(int slot, byte_span record);
io_status first_rec(int slot, byte_span record);
io_status last_rec(int slot, byte_span record);
io_status next_rec(int slot, byte_span record);
io_status prev_rec(int slot, byte_span record);
io_status step_rec(int slot, byte_span record, int direction);
io_status check_dup(int slot, byte_span record, int key);
int extract_key(int slot, const_byte_span record, byte_span buffer);
io_status add_rec(int slot, byte_span record);
io_status update_rec(int slot, byte_span record);
io_status delete_rec(int slot, byte_span record);
io_status lock_rec(int slot, byte_span record);
io_status reread_rec(int slot, byte_span record);
void unlock_rec(int slot, byte_span record);
io_status report_error(int slot, io_status status, const char* operation);

// The layer's probe and step buffers (kLayerBufferSize bytes each, grown for longer records).
void allocate_layer_buffers();
void free_layer_buffers();
bool layer_buffers_allocated();

// ---- Debugging and tests. ----
// Elements per node written into new index files (50; tests may choose a small number, at
// least 2, to grow deep trees quickly).
void set_new_file_elements(int n);

// The integrity walk of an open file: every key's tree (keys in order, the greatest-key rule,
// equal leaf depth, node fill), the free-node chains (apart from every tree, no cycles), the
// deleted-record chain (apart from the records in the keys) and each leaf's key bytes against
// the stored record. Reads what the engine holds in memory in place of stale disk nodes.
// Returns the problems found; empty when the file is sound.
std::vector<std::string> check_integrity(int fd);

// The deleted-record chain of an open file: from the head word of its index header through the
// link at the start of each deleted place. `places` holds the data offsets in chain order, up to
// where the walk stopped; a walk that did not reach the end of the chain says why, and stop_at
// is the place it stopped at (out of range, or seen before). The key rebuild skips these places.
struct deleted_chain {
  enum class end { whole, head_unreadable, out_of_range, loops, link_unreadable };
  std::vector<std::int32_t> places;
  end ended = end::whole;
  std::int32_t stop_at = -1;
};
deleted_chain walk_deleted_chain(int fd);

// The data offset of the current record of an open file (-1 when none).
std::int32_t current_data_offset(int fd);

// Forgets every open file without writing anything, as if the program had ended: for tests
// that simulate a stop without CLOSE, or continue after a fatal handler that threw.
void abandon_all();

}  // namespace qv::db
