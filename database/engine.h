// Private to the engine: the file table, key descriptors and node buffers, and the routines
// the operations are built from.
//
// Index file (".IDX"), little-endian, packed:
//   0  "NORBASE"            7 bytes, no NUL
//   7  version              3 ASCII digits: "121" written; "110" and "120" also read
//   10 elements per node    i16 (50 written, at least 2)
//   12 stored record length i16
//   14 NAMELEN              i16 (20); absent in "110"/"120", where everything below moves up 2
//   16 field count          i16
//   18 key count            i16
//   20 deleted-chain head   i32: data offset of the first deleted record, -1 when none
//   24 field records        count x (NAMELEN name bytes, type i16, stored offset i16, length i16)
//      key records          per key: per segment (stored offset, length, dups, type, more) i16
//                           each, then free-node chain head i32 and root node offset i32
//      memo free-space key  always written: {0, 2, 1, 1, 0}, -1, -1
//   then B-tree nodes of every key, mixed, in the order they were made.
// Node: height i16 (0 = leaf), used i16, then n slots of {pointer i32, k key bytes}; unused
// slots are zero. A leaf pointer is a data offset (for the memo free-space key a memo offset),
// an inner one a child node's offset; an inner key is the greatest key below it. A key that
// allows duplicates has the record's data offset (i32) appended, so every entry is unique.
// A freed node keeps its place with the next free node's offset in its first 4 bytes.
//
// Data file (".DAT"): stored records of the stored length back to back, no header. A deleted
// record holds the next deleted record's offset (i32, -1 ends) in its first 4 bytes.
// Memo file (".MEM"): blocks {cap i16, cap text bytes, cap i16}; a memo field takes the
// descriptor {cap i16, length i16, memo offset i32} in the stored record.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/database.h"

namespace qv::db::detail {

inline constexpr int kMaxNodeBytes = 32767;  // node images fit the engine's 16-bit sizes
inline constexpr int kMaxLevels = 64;

// One level's node, held as its disk image: 4 head bytes, then n slots {pointer, key}. height
// and num_used are the working copies of the head, put back into it when the node is written.
struct node_buffer {
  std::int16_t height = 0;
  std::int16_t num_used = 0;
  std::vector<std::uint8_t> img;
};

struct segment {
  std::int16_t stored_offset = 0, place = 0, length = 0, type = 0;
};

struct key_desc {
  std::int16_t key_length = 0;
  std::int16_t dups = 0;
  std::int16_t seg_count = 0;
  std::int16_t depth = 0;
  std::int32_t free_head_place = 0;
  std::int32_t root_place = 0;
  int stride = 0;        // slot size: 4 pointer bytes and the key
  int plain_text = 0;    // > 0: the key's segments are plain text back to back, this long
  bool has_cur = false;
  std::vector<std::uint8_t> cur_key;  // current key bytes (valid while has_cur)
  std::vector<std::int16_t> c_elt;
  // The level's node differs from its place in the file: its last write failed and is tried
  // again when the level is written, reloaded or flushed.
  std::vector<char> dirty;
  std::vector<std::int32_t> node_off;
  std::vector<node_buffer> nodes;
  std::array<segment, 6> seg{};
};

struct file_entry {
  std::unique_ptr<File> index, data, memo;
  std::int16_t stored_length = 0;
  std::int16_t elements = 0;
  std::int16_t ilocked = 0;
  std::int16_t memo_count = 0;
  std::int16_t namelen = 0;
  std::int16_t cur_key = 0;
  std::int32_t chain_place = 20;
  std::int32_t cur_off = -1;
  std::int32_t locked_off = -1;
  char version[4] = {};
  bool named = false;
  std::string data_name, index_name, memo_name;
  std::vector<std::int16_t> field_off;
  std::vector<key_desc> keys;
  std::vector<std::int16_t> memo_cap;
  std::vector<std::int32_t> memo_off;
  std::int16_t real_stored_bad = 0, real_exch_bad = 0, real_exchange = 0;
  // The stored record is the program record byte for byte (packed, same offsets, no memo).
  bool same_layout = false;
  // The first index write that failed during the operation under way. Nodes whose write
  // failed stay changed in memory; the operation reports (and undoes) the failure at its end.
  io_status io_error = 0;
  // Places at the end of the index file that the insertion under way has reserved (zero
  // bytes written) for the nodes it will make: [reserve_at, reserve_end). -1 when none.
  std::int64_t reserve_at = -1, reserve_end = -1;
  // Scratch for undoing a failed ADD, UPDATE or DELETE: per key its key bytes before and after.
  std::vector<std::vector<std::uint8_t>> undo_old, undo_new;
  std::vector<char> undo_had, undo_changed;
  std::vector<std::uint8_t> undo_stored;
};

struct engine_state {
  std::int16_t open_count = -1;
  std::vector<file_entry> files;       // kMaxFiles entries while initialised
  std::vector<std::uint8_t> transfer;  // node transfer buffer
  std::vector<std::uint8_t> on_disk;   // a node as it is in the file, before it is changed
  std::vector<std::uint8_t> stored;    // stored record buffer
  std::vector<std::uint8_t> work;      // program-record work buffer
  bool partial = false;
  int new_file_elements = 50;
};

extern engine_state g;

inline file_entry& F(int fd) { return g.files[static_cast<std::size_t>(fd)]; }
inline open_file_slot& S(int fd) { return open_file_slots[static_cast<std::size_t>(fd)]; }
inline key_desc& K(int fd) { return F(fd).keys[static_cast<std::size_t>(F(fd).cur_key)]; }
inline std::uint8_t* slot_at(const key_desc& kd, node_buffer& nb, int i) {
  return nb.img.data() + 4 + static_cast<std::size_t>(i) * static_cast<std::size_t>(kd.stride);
}
inline std::uint8_t* key_at(const key_desc& kd, node_buffer& nb, int i) { return slot_at(kd, nb, i) + 4; }
inline std::int32_t ptr_of(const key_desc& kd, node_buffer& nb, int i) {
  std::int32_t v;
  std::memcpy(&v, slot_at(kd, nb, i), 4);
  return v;
}
inline void set_ptr(const key_desc& kd, node_buffer& nb, int i, std::int32_t v) { std::memcpy(slot_at(kd, nb, i), &v, 4); }
inline int node_bytes(int n, int key_length) { return 4 + n * (key_length + 4); }

// A copy of a key value (keys are short; long ones go to the heap).
class key_copy {
 public:
  key_copy(const std::uint8_t* key, int n) {
    if (n <= static_cast<int>(small_.size())) {
      std::memcpy(small_.data(), key, static_cast<std::size_t>(n));
      p_ = small_.data();
    } else {
      big_.assign(key, key + n);
      p_ = big_.data();
    }
  }
  key_copy(const key_copy&) = delete;
  key_copy& operator=(const key_copy&) = delete;
  std::uint8_t* data() { return p_; }

 private:
  std::array<std::uint8_t, 128> small_;
  std::vector<std::uint8_t> big_;
  std::uint8_t* p_;
};

// Grows a buffer (zero-filled), ending the program through out_of_memory when that fails.
void grow(std::vector<std::uint8_t>& buf, std::size_t n);

// Exact transfers: 0 when all n bytes moved, else the given failure status.
io_status read_exact(File* f, std::int64_t at, std::uint8_t* buf, std::size_t n, io_status fail);
io_status write_exact(File* f, std::int64_t at, const std::uint8_t* buf, std::size_t n, io_status fail);
io_status read_i32(File* f, std::int64_t at, std::int32_t& v, io_status fail);
io_status write_i32(File* f, std::int64_t at, std::int32_t v, io_status fail);

// Files, header, index lock bookkeeping.
io_status check_fd(int fd, const char* op, bool needs_open);
io_status write_index_header(int fd);
io_status read_index_header(int fd);
io_status idx_lock(int fd);
io_status idx_unlock(int fd);
void release_file(int fd);

// Nodes.
io_status readidx(int fd, int lev, int elt);
io_status writeidx(int fd, int lev);
io_status flush_level(int fd, int lev);
io_status flush_index(int fd);
io_status alloc_node(int fd, std::int32_t& offset);
// Makes sure an insertion into the current key can place `count` new nodes: the free-node
// chain gives what it holds, the rest is appended now as zero bytes. A failure (the disk is
// full) is returned before anything else changes.
io_status reserve_nodes(int fd, int count);
// Cuts off what the insertion did not use of its reservation.
void release_nodes(int fd);
io_status free_node(int fd, std::int32_t offset);
void makenodes(int fd, key_desc& kd, int levels);
io_status resize(int fd, key_desc& kd, int levels);
void size_at_open(int fd, key_desc& kd, int levels);
void clear_node(node_buffer& nb);
// A node's image as it goes to disk (its head filled in, reals in the file's word order).
const std::uint8_t* disk_image(int fd, node_buffer& nb);
// Writes the image of a node of the current key over the node at its place in the file, in
// pieces ordered so that a program that dies between two of them leaves every entry that the
// node holds before and after findable (at worst twice): only what differs is written.
io_status write_in_place(int fd, std::int32_t off, const std::uint8_t* image);
bool valid_node_offset(int fd, std::int64_t offset);

// Tree.
int keycmp(int fd, const std::uint8_t* a, const std::uint8_t* b, bool dups);
int node_search(int fd, const std::uint8_t* key, node_buffer& nb, int& pos);
io_status find_entry(int fd, const std::uint8_t* key, bool exact, std::int32_t& found);
io_status first_entry(int fd, std::int32_t& found);
io_status last_entry(int fd, std::int32_t& found);
io_status next_entry(int fd, std::int32_t& found);
io_status prev_entry(int fd, std::int32_t& found);
void make_key(int fd, const std::uint8_t* record, std::uint8_t* key);
void add_recno(int fd, std::uint8_t* key);
io_status key_lookup(int fd, const std::uint8_t* record);
// Inserts an entry; `positioned` says that an exact search for this key, which found nothing,
// has just positioned the key's path (ADD's duplicate check), so it need not be searched again.
io_status add_key(int fd, const std::uint8_t* key, bool positioned = false);
io_status add_elt(int fd, int lev, std::int32_t pointer, const std::uint8_t* key);
io_status add_node(int fd, int lev, std::int32_t pointer, const std::uint8_t* key);
io_status del_key(int fd);
io_status del_elt(int fd, int lev);
io_status del_node(int fd, int lev);
std::string dump_key(int fd, const std::uint8_t* key);
void ensure_cur_key(key_desc& kd);
// The leaf's current element (-1 when the leaf holds none).
int leaf_elt(key_desc& kd);

// Records.
io_status readdata(int fd, std::uint8_t* record);
io_status writedata(int fd, const std::uint8_t* record);
io_status free_memo(int fd, int cap, std::int32_t offset, bool join);
io_status free_record(int fd, std::int32_t offset);
io_status peek_deleted(int fd, std::int32_t& head, std::int32_t& next);
io_status get_rec(int fd, std::uint8_t* record, std::int32_t offset);
void fix_real_order(int fd, int number, int seg, std::uint8_t* place);
bool valid_data_offset(int fd, std::int64_t offset);
bool real_fix_active(const file_entry& fe);

// Locking inside the engine (LOCK without the check_fd of the operation).
io_status lock_record(int fd, bool check_index);
io_status unlock_record(int fd);
// The current record is still found under the current key.
bool still_found(int fd, io_status& st);
// Every key but the current one holds no current key bytes any more.
void forget_other_keys(int fd);

}  // namespace qv::db::detail
