// Data and memo records: unpacking and packing a stored record, memo blocks with their free
// space, the deleted-record chain, reading a record with every key positioned on it, and the
// word order of eight-byte reals in old files.
#include <cmath>
#include <cstring>
#include <utility>

#include "database/engine.h"

namespace qv::db::detail {

namespace {

// Switches the file's current key for the length of a scope.
struct key_switch {
  // The saved number goes back on every way out of the scope, so early returns need no care. K(fd)
  // has to be called after the switch to get the descriptor of the key switched to.
  file_entry& fe;
  std::int16_t saved;
  key_switch(file_entry& f, int key) : fe(f), saved(f.cur_key) { fe.cur_key = static_cast<std::int16_t>(key); }
  ~key_switch() { fe.cur_key = saved; }
};

// Free memo blocks are indexed by a six-byte key: the capacity in two bytes, then the offset in
// four. With the capacity in front, a search can ask for a size without knowing a place.
void memo_key_bytes(std::uint8_t* key, int cap, std::int32_t offset) {
  put_i16({key, 2}, 0, static_cast<std::int16_t>(cap));
  put_i32({key + 2, 4}, 0, offset);
}

// Zero counts as plausible, as do the limits themselves; infinities fall to the 1e40 test. A false
// result proves nothing, since wrongly ordered bytes can also give an ordinary number.
bool implausible(double x) {
  return std::isnan(x) || x < -1e40 || x > 1e40 || (x != 0 && x > -1e-20 && x < 1e-20);
}

// Places the text of memo field m (field bytes `text`, `flen` long) and writes its descriptor.
io_status place_memo(int fd, const std::uint8_t* text, int flen, int m, std::uint8_t* desc) {
  file_entry& fe = F(fd);
  const std::size_t M = static_cast<std::size_t>(m);
  int cap = fe.memo_cap[M];
  std::int32_t off = fe.memo_off[M];
  // The text ends at its first NUL, or at the field length if it has none.
  int j = static_cast<int>(strnlen(reinterpret_cast<const char*>(text), static_cast<std::size_t>(flen)));
  io_status st = IOGOOD;
  // The free-space key is numbered key_count, directly after the file's ordinary keys.
  key_switch ks(fe, S(fd).key_count);
  key_desc& kd = K(fd);
  ensure_cur_key(kd);
  if (off != -1 && (j == 0 || j > cap || cap - j >= 16)) {
    if (io_status s2 = free_memo(fd, cap, off, true)) {
      diag_note("freeing 1(memo %d) [%d(%d)=>%ld] [%s]", m + 1, cap, j, static_cast<long>(off), status_name(s2));
      st = s2;
    }
    cap = 0;
    off = -1;
  }
  bool appended = false;
  if (j > 0 && off == -1) {
    std::uint8_t want[6];
    // The search is inexact, with offset -1, and is meant to stop at an entry with room for j
    // bytes. The code below relies on the capacity found being at least j.
    memo_key_bytes(want, j, -1);
    std::int32_t found = -1;
    io_status s2 = find_entry(fd, want, false, found);
    if (s2) {
      st = s2;
    } else if (found == -1) {
      // This rounds up so that the block with its two size words fills a multiple of 16 bytes: 10
      // bytes of text get a capacity of 12 (16 in the file), and 13 bytes get 28 (32 in the file).
      cap = ((j + 19) & ~15) - 4;
      // The new block starts at the present end of the memo file, and the descriptor has just 32
      // bits for that offset.
      std::int64_t end = fe.memo->size();
      if (end < 0 || end > INT32_MAX) st = IODATSEEK;
      else {
        off = static_cast<std::int32_t>(end);
        appended = true;
      }
    } else {
      const std::uint8_t* k = key_at(kd, kd.nodes[static_cast<std::size_t>(kd.depth) - 1], leaf_elt(kd));
      int fcap = get_i16({k, 2}, 0);
      std::int32_t foff = get_i32({k + 2, 4}, 0);
      std::memcpy(kd.cur_key.data(), k, 6);
      kd.has_cur = true;
      // The entry must be gone from the free-space index before the block is used, or a later
      // search could hand out the same space again.
      if (io_status s3 = del_key(fd)) {
        diag_note("writedata: recycling [%d(%d)=>%ld] to store [%d(%d)=>%ld]\n\n[%s]", cap, j,
                  static_cast<long>(off), fcap, j, static_cast<long>(foff), status_name(s3));
        st = s3;
      } else {
        cap = fcap;
        off = foff;
        // The unused tail becomes a free block if at least 16 bytes are left over. With a capacity
        // of 60 and 10 bytes of text, t is (50 & ~15) - 4 = 44, the tail starts at off + 16, and
        // the part kept has capacity 12. With less than 16 spare, t is -4 and the block stays
        // whole.
        int t = ((cap - j) & ~15) - 4;
        if (t > 0) {
          // Joining is off here, since the tail's neighbour in front is the very block about to be
          // filled.
          if (io_status s4 = free_memo(fd, t, off + cap - t, false)) {
            diag_note("fragging(memo %d) [%d(%d)=>%ld] [%s]", m + 1, t, t,
                      static_cast<long>(off + cap - t), status_name(s4));
            st = s4;
          } else {
            cap -= t + 4;
          }
        }
      }
    }
  }
  if (j > 0 && off != -1 && cap > 0) {
    // The image starts as zeros, so the space behind the text does not keep what a recycled block
    // held before.
    std::vector<std::uint8_t> img(static_cast<std::size_t>(cap) + 4, 0);
    put_i16(img, 0, static_cast<std::int16_t>(cap));
    std::memcpy(img.data() + 2, text, static_cast<std::size_t>(j));
    put_i16(img, static_cast<std::size_t>(cap) + 2, static_cast<std::int16_t>(cap));
    if (io_status s5 = write_exact(fe.memo.get(), off, img.data(), img.size(), IODATWRITE)) {
      diag_note("Could not write the memo field");
      st = s5;
      if (appended) {
        // A block that did not reach the end of the file whole is cut off and never used.
        fe.memo->truncate(off);
        cap = 0;
        off = -1;
      }
    }
  }
  // Empty text owns no block and is stored as capacity 0, length 0 and offset -1.
  if (j == 0) {
    cap = 0;
    off = -1;
  }
  put_i16({desc, 8}, 0, static_cast<std::int16_t>(cap));
  put_i16({desc, 8}, 2, static_cast<std::int16_t>(j));
  put_i32({desc, 8}, 4, off);
  // The new place is remembered so that a second write of the same record starts from this block,
  // not from the one just freed.
  fe.memo_cap[M] = static_cast<std::int16_t>(cap);
  fe.memo_off[M] = off;
  if (st)
    diag_note("write(memo %d) [%d(%d)=>%ld] [%s]", m + 1, cap, j, static_cast<long>(off), status_name(st));
  return st;
}

}  // namespace

// The check ends once the exchanged order has given an implausible value while no exchange is in
// force. Until then each real read or written can still add evidence.
bool real_fix_active(const file_entry& fe) { return fe.real_exchange || !fe.real_exch_bad; }

// Records lie back to back from offset 0, and the last one must be there in full. With a stored
// length of 100 and a file of 250 bytes, 0 and 100 pass, while 150 is no record start and 200
// would run past the end.
bool valid_data_offset(int fd, std::int64_t offset) {
  file_entry& fe = F(fd);
  if (offset < 0 || offset % fe.stored_length != 0) return false;
  std::int64_t size = fe.data->size();
  return size >= 0 && offset + fe.stored_length <= size;
}

// Finds out from the values themselves whether the file keeps the two four-byte halves of a real
// in the other order. v is the value taken as the file stores it and w the value with halves
// exchanged; each implausible one marks its order as bad for the whole file. The number 1.0 with
// its halves exchanged reads as about 5.3e-315, which is such a mark. The flags are only ever set
// here, so a decision to exchange stays in force.
void fix_real_order(int fd, int number, int seg, std::uint8_t* place) {
  file_entry& fe = F(fd);
  const bool writing = number == -1 && seg == -1;
  std::uint8_t vb[8], wb[8];
  std::memcpy(vb, place, 8);
  std::memcpy(wb, place + 4, 4);
  std::memcpy(wb + 4, place, 4);
  // When writing, place holds the real in the program's order, so in an exchanging file the two
  // are swapped to let v stand for the stored form again.
  if (writing && fe.real_exchange) std::swap(vb, wb);
  double v, w;
  std::memcpy(&v, vb, 8);
  std::memcpy(&w, wb, 8);
  if (implausible(v)) fe.real_stored_bad = 1;
  if (implausible(w)) fe.real_exch_bad = 1;
  if (fe.real_stored_bad && !fe.real_exch_bad && !fe.real_exchange) fe.real_exchange = 1;
  if (writing) std::memcpy(place, vb, 8);
  else if (fe.real_exchange) std::memcpy(place, wb, 8);
}

// Reads the current record into the caller's layout. It needs a current key, a current offset and
// a lock on that same offset, and it leaves memo_cap and memo_off set for a later writedata.
io_status readdata(int fd, std::uint8_t* record) {
  file_entry& fe = F(fd);
  open_file_slot& sl = S(fd);
  key_desc& kd = K(fd);
  if (fe.cur_off == -1 || !kd.has_cur) return IONOKEY;
  if (fe.cur_off != fe.locked_off) return IONOLOCK;
  const int leaf = kd.nodes[0].height;
  const int e = (leaf >= 0 && leaf < kd.depth) ? kd.c_elt[static_cast<std::size_t>(leaf)] : -1;
  const int used = (leaf >= 0 && leaf < kd.depth) ? kd.nodes[static_cast<std::size_t>(leaf)].num_used : 0;
  const std::int32_t p = (e >= 0 && e < used) ? ptr_of(kd, kd.nodes[static_cast<std::size_t>(leaf)], e) : -1;
  // The index entry under the key's path must point at the very record to be read. If it does not,
  // the program is stopped rather than given a record that belongs to another key.
  if (e < 0 || e >= used || p != fe.cur_off) {
    diag_note("%s%s%sreaddata(%s[%d]):lev=%d[0..%d],elt=%d[0..%d],off=%ld(%ld)", "DIAG: ",
              "record data and index out of sync", "\n\nRECORD THE FOLLOWING INFORMATION VERBATIM\n\n",
              fe.index_name.c_str(), fe.cur_key, leaf, kd.depth, e, used - 1, static_cast<long>(p),
              static_cast<long>(fe.cur_off));
    fatal_error("\r\nProgram terminated due to internal NOR-BASE error\r\n");
  }
  const std::size_t len = static_cast<std::size_t>(fe.stored_length);
  if (fe.same_layout) {
    // The record is the stored image; a mapped file cannot come up short once the length is
    // known to be there, so it is read into the record straight away.
    if (fe.data->mapped()) {
      const std::int64_t size = fe.data->size();
      if (size < 0 || fe.cur_off + static_cast<std::int64_t>(len) > size) return IODATREAD;
      return read_exact(fe.data.get(), fe.cur_off, record, len, IODATREAD);
    }
    // Reading through the shared buffer leaves the caller's record untouched if the read fails.
    if (io_status st = read_exact(fe.data.get(), fe.cur_off, g.stored.data(), len, IODATREAD)) return st;
    std::memcpy(record, g.stored.data(), len);
    return IOGOOD;
  }
  std::uint8_t* st_buf = g.stored.data();
  if (io_status st = read_exact(fe.data.get(), fe.cur_off, st_buf, len, IODATREAD)) return st;
  io_status result = IOGOOD;
  // m counts memo fields in field order. writedata counts the same way, so both use the same slot
  // of memo_cap and memo_off for a field.
  int m = 0;
  const bool reals = real_fix_active(fe);
  for (int i = 0; i < sl.field_count; ++i) {
    const field_definition& f = sl.fields[i];
    const std::uint8_t* src = st_buf + fe.field_off[static_cast<std::size_t>(i)];
    std::uint8_t* dst = record + f.offset;
    if (f.type == FT_MEMO && fe.memo_count > 0) {
      const std::size_t M = static_cast<std::size_t>(m);
      int cap = get_i16({src, 8}, 0), len = get_i16({src, 8}, 2);
      std::int32_t off = get_i32({src, 8}, 4);
      fe.memo_cap[M] = static_cast<std::int16_t>(cap);
      fe.memo_off[M] = off;
      // Clearing the field first pads short text with zeros and leaves an empty or unreadable memo
      // without old text.
      std::memset(dst, 0, static_cast<std::size_t>(f.length));
      if (off != -1 && len > 0) {
        // A length beyond the field (a damaged or foreign file) is read only as far as the field.
        int n = len < f.length ? len : f.length;
        io_status st = IOGOOD;
        if (off < 0) {
          diag_note("Could not seek to the memo field");
          st = IODATSEEK;
        } else if (read_exact(fe.memo.get(), static_cast<std::int64_t>(off) + 2, dst, static_cast<std::size_t>(n), IODATREAD)) {
          diag_note("Could not read the memo field");
          st = IODATREAD;
        }
        if (st) {
          diag_note("read(memo %d) [%d(%d)=>%ld] [%s]", m + 1, cap, len, static_cast<long>(off), status_name(st));
          // The loop goes on after a memo error, so the remaining fields are still delivered; the
          // caller gets the last error met.
          result = st;
        }
      }
      ++m;
      continue;
    }
    std::memcpy(dst, src, static_cast<std::size_t>(f.length));
    if (f.type == FT_REAL8 && f.length == 8 && reals) fix_real_order(fd, i, -1, dst);
  }
  return result;
}

// Packs the record in the shared buffer and writes it at cur_off. The memos are placed on the way,
// because the stored record carries their descriptors.
io_status writedata(int fd, const std::uint8_t* record) {
  file_entry& fe = F(fd);
  open_file_slot& sl = S(fd);
  if (fe.cur_off == -1) {
    diag_note("writedata called with NULL address");
    return IOERROR;
  }
  std::uint8_t* st_buf = g.stored.data();
  if (fe.same_layout)
    return write_exact(fe.data.get(), fe.cur_off, record, static_cast<std::size_t>(fe.stored_length), IODATWRITE);
  io_status result = IOGOOD;
  int m = 0;
  const bool reals = real_fix_active(fe);
  for (int i = 0; i < sl.field_count; ++i) {
    const field_definition& f = sl.fields[i];
    std::uint8_t* dst = st_buf + fe.field_off[static_cast<std::size_t>(i)];
    if (f.type == FT_MEMO && fe.memo_count > 0) {
      if (io_status st = place_memo(fd, record + f.offset, f.length, m, dst)) result = st;
      ++m;
      continue;
    }
    std::memcpy(dst, record + f.offset, static_cast<std::size_t>(f.length));
    if (f.type == FT_REAL8 && f.length == 8 && reals) fix_real_order(fd, -1, -1, dst);
  }
  // After a memo error the data record is not written, so descriptors from a failed placement do
  // not reach the data file.
  if (result) return result;
  return write_exact(fe.data.get(), fe.cur_off, st_buf, static_cast<std::size_t>(fe.stored_length), IODATWRITE);
}

// Gives a block back to the free-space index, with join first merging it with free neighbours on
// both sides. The size words at both ends of a block make the neighbours reachable without a list
// of blocks. A capacity below 1 or an offset of -1 means there is nothing to free.
io_status free_memo(int fd, int cap, std::int32_t offset, bool join) {
  file_entry& fe = F(fd);
  if (cap < 1 || offset == -1) return IOGOOD;
  key_switch ks(fe, S(fd).key_count);
  key_desc& kd = K(fd);
  ensure_cur_key(kd);
  File* mf = fe.memo.get();
  const int cap_in = cap;
  const std::int32_t off_in = offset;
  // Blocks in use carry size words too, so a word read from the file only suggests a neighbour. It
  // counts as free when the index has an entry with exactly that capacity and offset. The search
  // also leaves the key positioned there for del_key.
  auto holds = [&](int c, std::int32_t o) {
    memo_key_bytes(kd.cur_key.data(), c, o);
    kd.has_cur = true;
    std::int32_t found = -1;
    return find_entry(fd, kd.cur_key.data(), true, found) == IOGOOD && found != -1;
  };
  if (join) {
    std::uint8_t w[2];
    const std::int64_t behind = static_cast<std::int64_t>(offset) + cap + 4;
    if (read_exact(mf, behind, w, 2, IODATREAD) == IOGOOD) {
      int cap2 = get_i16(w, 0);
      // The four bytes of size words between the two blocks become usable space: capacities 12 and
      // 28 join to 44. The limit of 32000 keeps the sum within the 16-bit size word.
      if (cap + cap2 + 4 < 32000 && cap2 > 0 && holds(cap2, static_cast<std::int32_t>(behind))) {
        if (io_status st = del_key(fd))
          diag_note("free_memo: joined *[%d(%d)=>%ld] to [%d(%d)=>%ld] making [%d(%d)=>%ld]\n\n[%s]",
                    cap2, cap2, static_cast<long>(behind), cap, cap, static_cast<long>(offset),
                    cap + cap2 + 4, cap + cap2 + 4, static_cast<long>(offset), status_name(st));
        else
          cap += cap2 + 4;
      }
    }
    // The two bytes in front of the block are the closing size word of the one before. For offset
    // 48 and a word of 28, that block starts at 48 - 28 - 4 = 16.
    if (offset > 2 && read_exact(mf, static_cast<std::int64_t>(offset) - 2, w, 2, IODATREAD) == IOGOOD) {
      int cap0 = get_i16(w, 0);
      const std::int64_t before = static_cast<std::int64_t>(offset) - cap0 - 4;
      if (cap + cap0 + 4 < 32000 && cap0 > 0 && before >= 0 &&
          holds(cap0, static_cast<std::int32_t>(before))) {
        if (io_status st = del_key(fd))
          diag_note("free_memo: joined [%d(%d)=>%ld] to *[%d(%d)=>%ld] making [%d(%d)=>%ld]\n\n[%s]",
                    cap0, cap0, static_cast<long>(before), cap, cap, static_cast<long>(offset),
                    cap + cap0 + 4, cap + cap0 + 4, static_cast<long>(before), status_name(st));
        else {
          cap += cap0 + 4;
          offset = static_cast<std::int32_t>(before);
        }
      }
    }
  }
  // A block that did not grow already has the right words at its ends. A tail split off by
  // place_memo has none yet, and a merged block needs the new sum.
  if (!join || cap != cap_in || offset != off_in) {
    std::uint8_t w[2];
    put_i16(w, 0, static_cast<std::int16_t>(cap));
    io_status st = write_exact(mf, offset, w, 2, IODATWRITE);
    if (!st) st = write_exact(mf, static_cast<std::int64_t>(offset) + cap + 2, w, 2, IODATWRITE);
    if (st)
      diag_note("free_memo: size bounding [%d(%d)=>%ld] [%s]", cap, cap, static_cast<long>(offset), status_name(st));
  }
  std::uint8_t key[6];
  memo_key_bytes(key, cap, offset);
  const std::int32_t saved = fe.cur_off;
  // add_key is passed no offset, so the block's offset stands in cur_off during the call. The
  // record's own offset must come back afterwards, as writedata still writes there.
  fe.cur_off = offset;
  io_status st = add_key(fd, key);
  fe.cur_off = saved;
  return st;
}

// Reports the first deleted record and the one after it without changing the chain. The index file
// holds the head, and the first four bytes of a deleted record hold the link to the next; -1 ends
// the chain. Both offsets are checked before use, and head is -1 on every error.
io_status peek_deleted(int fd, std::int32_t& head, std::int32_t& next) {
  file_entry& fe = F(fd);
  head = next = -1;
  if (io_status st = read_i32(fe.index.get(), fe.chain_place, head, IOIDXREAD)) return st;
  if (head == -1) return IOGOOD;
  if (!valid_data_offset(fd, head)) {
    diag_note("DIAG: deleted chain of %s: head %ld out of range", fe.index_name.c_str(), static_cast<long>(head));
    head = -1;
    return IOIDXREAD;
  }
  if (io_status st = read_i32(fe.data.get(), head, next, IOIDXREAD)) {
    head = -1;
    return st;
  }
  if (next != -1 && !valid_data_offset(fd, next)) {
    diag_note("DIAG: deleted chain of %s: link %ld at %ld out of range", fe.index_name.c_str(),
              static_cast<long>(next), static_cast<long>(head));
    head = -1;
    return IOIDXREAD;
  }
  return IOGOOD;
}

// Puts the record at the front of the deleted chain, overwriting its first four bytes. With head
// 300, freeing 100 stores 300 in record 100 and makes 100 the head. The offset is not checked here
// and has to be the start of a record.
io_status free_record(int fd, std::int32_t offset) {
  file_entry& fe = F(fd);
  std::int32_t head = -1;
  if (io_status st = read_i32(fe.index.get(), fe.chain_place, head, IOIDXREAD)) return st;
  // The link is written before the head, so if the second write fails the old chain is still
  // whole.
  if (io_status st = write_i32(fe.data.get(), offset, head, IOIDXWRITE)) return st;
  return write_i32(fe.index.get(), fe.chain_place, offset, IOIDXWRITE);
}

// Makes the entry under the current key's path the current record, locks it and reads it. If the
// lock or the read fails, the former key bytes and offset are put back, so the caller's position
// is as before.
io_status get_rec(int fd, std::uint8_t* record, std::int32_t offset) {
  file_entry& fe = F(fd);
  if (offset == -1) return IOERROR;
  key_desc& kd = K(fd);
  const std::int32_t old_off = fe.cur_off;
  const int e = leaf_elt(kd);
  if (e < 0) return IONOKEY;
  ensure_cur_key(kd);
  const bool old_has = kd.has_cur;
  key_copy old_key(kd.cur_key.data(), kd.key_length);
  std::memcpy(kd.cur_key.data(), key_at(kd, kd.nodes[static_cast<std::size_t>(kd.depth) - 1], e),
              static_cast<std::size_t>(kd.key_length));
  kd.has_cur = true;
  // lock_record takes no offset, and readdata refuses a record whose offset is not the locked one,
  // so cur_off must be set before both.
  fe.cur_off = offset;
  // The key's path stands on this entry (the callers have just found it), so the lock needs
  // no search to know that the record is still found.
  io_status st = lock_record(fd, false);
  if (!st) st = readdata(fd, record);
  if (st) {
    if (old_has) std::memcpy(kd.cur_key.data(), old_key.data(), static_cast<std::size_t>(kd.key_length));
    kd.has_cur = old_has;
    fe.cur_off = old_off;
    return st;
  }
  // The other keys hold no current key bytes now. Their paths are not walked to the record
  // here: every operation that uses another key searches it first (SELECT from the record,
  // UPDATE and DELETE key by key), so positioning them at every read would only cost searches
  // and node loads.
  forget_other_keys(fd);
  return IOGOOD;
}

}  // namespace qv::db::detail
