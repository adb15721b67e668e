// The chain of the macro block: finding, starting, appending to and removing macros, and
// checking a table before it replaces the block.
#include "common/bytes.h"
#include "tw/key_ring.h"
#include "tw/macros.h"
#include "tw/resident.h"

namespace qv::tw {

namespace {

constexpr std::uint16_t block_start = at::macro_block.at;
// 32-bit, like the sums compared with it, so an offset plus a length cannot wrap at 64K and seem
// to lie inside the block.
constexpr std::uint32_t block_end = at::macro_block.end();

Field<std::uint8_t> macro_type(std::uint16_t h) { return {h}; }
Field<std::uint16_t> macro_key(std::uint16_t h) { return {static_cast<std::uint16_t>(h + 1)}; }
Field<std::uint16_t> macro_length(std::uint16_t h) { return {static_cast<std::uint16_t>(h + 3)}; }

// Where the header after the one at h lies (past the block for a damaged chain).
std::uint32_t next_header(const TwData& d, std::uint16_t h) {
  return std::uint32_t{h} + macro_hdr_size + d.get(macro_length(h));
}

// p must leave 5 bytes before block_end, or the length wraps. At the block's first byte the length
// is 1024 - 5 = 1019.
void write_free_header(const TwData& d, std::uint16_t p) {
  d.set(macro_type(p), std::uint8_t{0});
  d.set(macro_length(p), static_cast<std::uint16_t>(block_end - p - macro_hdr_size));
  d.set(at::last_macro, p);
}

}  // namespace

std::optional<std::uint16_t> find_macro(const TwData& d, std::uint16_t key) {
  if (key == 0) return std::nullopt;
  for (std::uint32_t p = block_start; p + macro_hdr_size <= block_end;) {
    const auto h = static_cast<std::uint16_t>(p);
    if (d.get(macro_type(h)) == 0) {
      d.set(at::last_macro, h);
      return std::nullopt;
    }
    if (d.get(macro_key(h)) == key) return h;
    p = next_header(d, h);
  }
  // The walk ran out without a free header, so last_macro keeps its old value.
  return std::nullopt;
}

bool test_macro(pc::Machine& m, const TwData& d, std::uint16_t key) {
  const auto h = find_macro(d, key);
  if (!h) return false;
  // Interrupts stay off until mode is set, so that no handler meets MACRO_PLAY with an old
  // macro_current or macro_index.
  bool on = interrupts_off(m);
  d.set(at::macro_current, *h);
  d.set(at::macro_index, std::uint16_t{0});
  d.set(at::file_init_flag, std::uint8_t{0});
  d.set(at::key_play_cnt, std::uint16_t{0});
  d.set(at::poll_cnt, std::uint8_t{25});
  d.set(at::mode, Mode::MACRO_PLAY);
  restore_interrupts(m, on);
  return true;
}

std::uint16_t read_macro_key(const TwData& d) {
  const std::uint16_t h = d.get(at::macro_current), i = d.get(at::macro_index);
  const std::uint32_t p = std::uint32_t{h} + macro_hdr_size + i;
  // A length of 4 gives words at index 0 and 2, then FFFFh at 4, where the index stays. The second
  // test stops a length that reaches past the block.
  if (i >= d.get(macro_length(h)) || p + 2 > block_end) return 0xFFFF;
  d.set(at::macro_index, static_cast<std::uint16_t>(i + 2));
  return d.get(Field<std::uint16_t>{static_cast<std::uint16_t>(p)});
}

bool write_macro_key(const TwData& d, std::uint16_t word) {
  const std::uint16_t h = d.get(at::last_macro), i = d.get(at::macro_index);
  const std::uint32_t p = std::uint32_t{h} + macro_hdr_size + i;
  // Keeps 5 bytes for the free header that clean_up_macro writes. Alone in the block, a macro
  // takes at most 507 words: 5 + 1014 + 5 = 1024.
  if (p + 2 + macro_hdr_size > block_end) return false;
  d.set(Field<std::uint16_t>{static_cast<std::uint16_t>(p)}, word);
  d.set(at::macro_index, static_cast<std::uint16_t>(i + 2));
  d.set(macro_length(h), static_cast<std::uint16_t>(d.get(macro_length(h)) + 2));
  return true;
}

void delete_old_macro(const TwData& d, std::uint16_t key) {
  const auto h = find_macro(d, key);
  if (!h) return;
  const std::uint16_t size =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(next_header(d, *h), block_end) - *h);
  // find_macro does not set last_macro for a key it finds, so it must already be the free header
  // here.
  const std::uint16_t free = d.get(at::last_macro);
  // Lengthened before the move, which carries the header down with the rest. Removing 9 bytes with
  // the free header at block offset 20 turns its length from 999 to 1008 and its place to 11.
  d.set(macro_length(free), static_cast<std::uint16_t>(d.get(macro_length(free)) + size));
  pc::Memory& mem = d.memory();
  // Ascending order matters: source and target overlap, and each byte must be read before it is
  // overwritten.
  for (std::uint32_t p = *h + size; p < block_end; ++p)
    mem.write8(d.linear(static_cast<std::uint16_t>(p - size)), mem.read8(d.linear(static_cast<std::uint16_t>(p))));
  d.set(at::last_macro, static_cast<std::uint16_t>(free - size));
}

bool open_macro(const TwData& d, std::uint16_t key) {
  // Comes first, as it may free the room tested below and move last_macro; when that test fails,
  // the old macro is already gone.
  delete_old_macro(d, key);
  const std::uint16_t h = d.get(at::last_macro);
  // The new header and, once it is closed, the free header after it.
  if (std::uint32_t{h} + 2 * macro_hdr_size > block_end) return false;
  d.set(macro_type(h), std::uint8_t{1});
  d.set(macro_key(h), key);
  d.set(macro_length(h), std::uint16_t{0});
  d.set(at::macro_index, std::uint16_t{0});
  return true;
}

void clean_up_macro(pc::Machine& m, const TwData& d) {
  const std::uint16_t h = d.get(at::last_macro);
  const std::uint16_t length = d.get(macro_length(h)), key = d.get(macro_key(h));
  write_free_header(d, static_cast<std::uint16_t>(h + macro_hdr_size + length));
  // Needs the free header just written, since the removal takes last_macro for it.
  if (length == 0) delete_old_macro(d, key);
  pips(m, d, 3);
}

std::optional<std::uint16_t> check_macro_table(std::span<const std::uint8_t, 1024> table) {
  for (std::size_t p = 0; p + macro_hdr_size <= table.size();) {
    const std::uint8_t type = get_u8(table, p);
    if (type == 0) return static_cast<std::uint16_t>(p);
    const std::uint16_t length = get_u16(table, p + 3);
    if (type != 1 || length % 2 != 0 || p + macro_hdr_size + length > table.size()) return std::nullopt;
    p += macro_hdr_size + length;
  }
  return std::nullopt;
}

void install_macro_table(const TwData& to, const TwData& from, std::uint16_t free_header) {
  to.copy_to(at::macro_block, from, at::table_scratch);
  // free_header counts from the table's first byte, last_macro from the segment's.
  to.set(at::last_macro, static_cast<std::uint16_t>(block_start + free_header));
}

}  // namespace qv::tw
