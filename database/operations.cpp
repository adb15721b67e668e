// The seventeen operations, the indirection tables and install_driver.
#include <cstring>
#include <new>

#include "database/engine.h"

namespace qv::db {

std::array<indirection_table, kMaxIdentifiers + 1> indirection_tables{};

using namespace detail;

namespace {

// Every operation runs inside this: an allocation that fails anywhere below ends the program
// the engine's way, and the failure memory of the previous operation is cleared.
template <class Fn>
io_status guarded(int fd, Fn&& fn) {
  try {
    if (g.open_count >= 0 && fd >= 0 && fd < kMaxFiles && !g.files.empty()) F(fd).io_error = 0;
    return fn();
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

io_status record_fits(int fd, byte_span record, const char* op) {
  if (record.size() < static_cast<std::size_t>(S(fd).record_length)) {
    diag_note("ERROR: %s: record buffer of %zu bytes for records of %d", op, record.size(),
              S(fd).record_length);
    return IOERROR;
  }
  return IOGOOD;
}

io_status check_record_op(int fd, byte_span record, const char* op) {
  if (io_status st = check_fd(fd, op, true)) return st;
  return record_fits(fd, record, op);
}

void free_everything() {
  g.files.clear();
  g.transfer.clear();
  g.transfer.shrink_to_fit();
  g.stored.clear();
  g.stored.shrink_to_fit();
  g.work.clear();
  g.work.shrink_to_fit();
  g.open_count = -1;
}

io_status no_hook(int, const void*) { return IOGOOD; }

bool has_memo_fields(const open_file_slot& sl) {
  for (int i = 0; i < sl.field_count; ++i)
    if (sl.fields[i].type == FT_MEMO) return true;
  return false;
}

// Saves every key's current key bytes, to be put back when an ADD fails.
void save_keys(file_entry& fe) {
  const std::size_t n = fe.keys.size();
  fe.undo_old.resize(n);
  fe.undo_had.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    fe.undo_had[k] = fe.keys[k].has_cur;
    if (fe.keys[k].has_cur) fe.undo_old[k].assign(fe.keys[k].cur_key.begin(), fe.keys[k].cur_key.end());
  }
}

void restore_keys(file_entry& fe) {
  for (std::size_t k = 0; k < fe.keys.size(); ++k) {
    key_desc& kd = fe.keys[k];
    kd.has_cur = fe.undo_had[k];
    if (kd.has_cur) kd.cur_key.assign(fe.undo_old[k].begin(), fe.undo_old[k].end());
  }
}

void copy_key(std::vector<std::uint8_t>& to, const key_desc& kd) {
  to.assign(kd.cur_key.begin(), kd.cur_key.begin() + kd.key_length);
}

void name_files(file_entry& fe, const std::string& base) {
  file_names n = build_file_names(base);
  fe.data_name = n.data;
  fe.index_name = n.index;
  fe.memo_name = n.memo;
  fe.named = true;
}

}  // namespace

namespace detail {

void forget_other_keys(int fd) {
  file_entry& fe = F(fd);
  for (int k = 0; k < S(fd).key_count; ++k)
    if (k != fe.cur_key) fe.keys[static_cast<std::size_t>(k)].has_cur = false;
}

bool still_found(int fd, io_status& st) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  st = IOGOOD;
  if (!kd.has_cur || fe.cur_off == -1) return false;
  std::int32_t found = -1;
  st = find_entry(fd, kd.cur_key.data(), true, found);
  return st == IOGOOD && found == fe.cur_off;
}

io_status lock_record(int fd, bool check_index) {
  file_entry& fe = F(fd);
  fe.locked_off = -1;
  if (check_index && K(fd).has_cur) {
    io_status st;
    if (!still_found(fd, st)) return st ? st : IONOKEY;
  }
  if (fe.cur_off < 0) return IODATSEEK;
  fe.locked_off = fe.cur_off;
  return IOGOOD;
}

io_status unlock_record(int fd) {
  file_entry& fe = F(fd);
  if (fe.locked_off == -1) return IOGOOD;
  if (fe.locked_off < 0) return IODATSEEK;
  fe.locked_off = -1;
  return IOGOOD;
}

}  // namespace detail

io_status op_init(int, const char*) {
  return guarded(-1, [] {
    if (g.open_count < 0) {
      // Every file starts closed (no index handle), so that the file-number check refuses a
      // file number that was never opened.
      g.files.clear();
      g.files.resize(kMaxFiles);
      g.transfer.clear();
      g.stored.clear();
      g.work.clear();
      g.partial = false;
      g.open_count = 0;
    }
    return IOGOOD;
  });
}

io_status op_name(int fd, const char* base) {
  return guarded(fd, [&] {
    if (io_status st = check_fd(fd, "NAME", false)) return st;
    name_files(F(fd), base ? base : "");
    return IOGOOD;
  });
}

io_status op_open(int fd, int) {
  return guarded(fd, [&]() -> io_status {
    if (g.open_count < 0) op_init(-1, "");
    if (io_status st = check_fd(fd, "OPEN", false)) return st;
    file_entry& fe = F(fd);
    open_file_slot& sl = S(fd);
    if (fe.index) {
      diag_note("ERROR: OPEN of %s: file %d is open", fe.index_name.c_str(), fd);
      return IOERROR;
    }
    if (!fe.named) {
      // Without NAME only the slot's copy of the name is known, which a longer name fills
      // cut: such a name is refused rather than opened as another file.
      if (std::strlen(sl.file_name) + 1 >= sizeof sl.file_name) {
        diag_note("ERROR: OPEN of file %d: the name %s... may be cut; NAME it first", fd, sl.file_name);
        return IOERROR;
      }
      name_files(fe, sl.file_name);
    }
    std::memcpy(fe.version, "121", 4);
    fe.elements = static_cast<std::int16_t>(g.new_file_elements);
    fe.ilocked = 0;
    fe.cur_off = fe.locked_off = -1;
    fe.real_stored_bad = fe.real_exch_bad = fe.real_exchange = 0;
    fe.memo_count = 0;
    fe.cur_key = 0;
    Env& e = env();
    if (sl.open_flags & 2) {
      e.remove(e.resolve(fe.data_name));
      e.remove(e.resolve(fe.index_name));
      e.remove(e.resolve(fe.memo_name));
    }
    // Each name is looked up (without regard to case) only when it is needed: the memo file
    // only for records with memo fields, or to make sure that a new table overwrites nothing.
    const auto idx_found = e.find(fe.index_name);
    const auto idx = idx_found.value_or(fe.index_name);
    std::filesystem::path dat, mem;
    io_status st = IOGOOD;
    bool created = false;
    auto found = [&](const std::string& name, std::filesystem::path& at) {
      auto f = e.find(name);
      at = f.value_or(name);
      return f.has_value();
    };
    if (idx_found) {
      fe.index = cached(e.open(idx));
      if (!fe.index) st = IOIDXOPEN;
      if (!st) {
        idx_lock(fd);
        st = read_index_header(fd);
      }
      if (!st && !(fe.data = cached(e.open(dat = e.resolve(fe.data_name))))) st = IODATPERM;
      if (!st && fe.memo_count > 0 && !(fe.memo = cached(e.open(mem = e.resolve(fe.memo_name))))) st = IODATPERM;
    } else if (found(fe.data_name, dat) || (has_memo_fields(sl) && found(fe.memo_name, mem))) {
      // A table is made only when none of its files is there: a data file without its index
      // is never overwritten (its records can be added back by a key rebuild).
      diag_note("ERROR: %s is missing beside an existing data or memo file; nothing created",
                fe.index_name.c_str());
      st = IOIDXOPEN;
    } else {
      created = true;
      fe.index = cached(e.create(idx));
      if (!fe.index) st = IOIDXPERM;
      if (!st) {
        idx_lock(fd);
        st = write_index_header(fd);
      }
      if (!st && !(fe.data = cached(e.create(dat)))) st = IODATPERM;
      if (!st && fe.memo_count > 0 && !(fe.memo = cached(e.create(mem)))) st = IODATPERM;
    }
    if (st) {
      const bool had_index = fe.index != nullptr, had_data = fe.data != nullptr, had_memo = fe.memo != nullptr;
      if (fe.index) fe.index->close();
      if (fe.data) fe.data->close();
      if (fe.memo) fe.memo->close();
      fe.index.reset();
      fe.data.reset();
      fe.memo.reset();
      if (created) {
        if (had_index) e.remove(idx);
        if (had_data) e.remove(dat);
        if (had_memo) e.remove(mem);
      }
      release_file(fd);
      if (g.open_count == 0) free_everything();
      return st;
    }
    grow(g.work, static_cast<std::size_t>(sl.record_length));
    grow(g.stored, static_cast<std::size_t>(fe.stored_length));
    fe.cur_off = fe.locked_off = -1;
    sl.data_handle = 1;
    ++g.open_count;
    return IOGOOD;
  });
}

io_status op_close(int fd, int) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_fd(fd, "CLOSE", false)) return st;
    file_entry& fe = F(fd);
    const bool was_open = fe.index != nullptr;
    io_status st = IOGOOD;
    if (was_open) st = idx_unlock(fd);
    release_file(fd);
    if (fe.index && !fe.index->close() && !st) st = IOIDXWRITE;
    if (fe.data && !fe.data->close() && !st) st = IODATWRITE;
    if (fe.memo && !fe.memo->close() && !st) st = IODATWRITE;
    fe.index.reset();
    fe.data.reset();
    fe.memo.reset();
    S(fd).data_handle = -1;
    if (was_open && --g.open_count == 0) free_everything();
    return st;
  });
}

io_status op_select(int fd) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_fd(fd, "SELECT", true)) return st;
    file_entry& fe = F(fd);
    const int old = fe.cur_key, nw = S(fd).selected_key;
    if (nw == old) return IOGOOD;
    if (nw < 0 || nw >= S(fd).key_count) {
      diag_note("ERROR: SELECT of key %d in %s (%d keys)", nw + 1, fe.index_name.c_str(), S(fd).key_count);
      return IOERROR;
    }
    key_desc& ko = fe.keys[static_cast<std::size_t>(old)];
    std::int32_t found = -1;
    if (ko.has_cur)
      if (io_status st = find_entry(fd, ko.cur_key.data(), true, found)) return st;
    fe.cur_off = found;
    io_status st = IOGOOD;
    if (found != -1) {
      const std::int32_t saved_lock = fe.locked_off;
      fe.locked_off = fe.cur_off;
      st = readdata(fd, g.work.data());
      fe.locked_off = saved_lock;
      if (!st) {
        fe.cur_key = static_cast<std::int16_t>(nw);
        key_desc& kn = K(fd);
        ensure_cur_key(kn);
        make_key(fd, g.work.data(), kn.cur_key.data());
        add_recno(fd, kn.cur_key.data());
        kn.has_cur = true;
        std::int32_t f2 = -1;
        io_status s2 = find_entry(fd, kn.cur_key.data(), true, f2);
        if (s2 || f2 != fe.cur_off) {
          kn.has_cur = false;
          fe.cur_off = -1;
        }
        fe.cur_key = static_cast<std::int16_t>(old);
      }
      ko.has_cur = false;
    }
    fe.cur_key = static_cast<std::int16_t>(nw);
    return st;
  });
}

io_status op_find(int fd, byte_span record) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_record_op(fd, record, "FIND")) return st;
    key_desc& kd = K(fd);
    ensure_cur_key(kd);
    make_key(fd, record.data(), kd.cur_key.data());
    kd.has_cur = true;
    if (io_status st = unlock_record(fd)) return st;
    const int m = S(fd).match_mode;
    std::int32_t found = -1;
    if (io_status st = find_entry(fd, kd.cur_key.data(), m == 1 && kd.dups != 1, found)) return st;
    if (found == -1) return m == 0 ? IOEOF : IONOKEY;
    if (m == 1 || m == 99) {
      g.partial = m == 99;
      const int e = leaf_elt(kd);
      if (keycmp(fd, kd.cur_key.data(), key_at(kd, kd.nodes[static_cast<std::size_t>(kd.depth) - 1], e), false))
        return IONOKEY;
    }
    return get_rec(fd, record.data(), found);
  });
}

namespace {

io_status first_or_last(int fd, byte_span record, bool first) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_record_op(fd, record, first ? "FIRST" : "LAST")) return st;
    if (io_status st = unlock_record(fd)) return st;
    std::int32_t found = -1;
    if (io_status st = first ? first_entry(fd, found) : last_entry(fd, found)) return st;
    if (found == -1) return IOEOF;
    return get_rec(fd, record.data(), found);
  });
}

}  // namespace

io_status op_first(int fd, byte_span record) { return first_or_last(fd, record, true); }
io_status op_last(int fd, byte_span record) { return first_or_last(fd, record, false); }

namespace {

// A walk in key order reads its records out of data-file order, each from another place:
// the records a few steps ahead in the leaf are asked for now, so that the walk does not wait
// for each in turn. On entering a leaf, the first of them all at once.
void read_ahead(int fd, int direction) {
  constexpr int kAhead = 8;
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  const int le = leaf_elt(kd);
  if (le < 0) return;
  node_buffer& lb = kd.nodes[static_cast<std::size_t>(kd.depth) - 1];
  const int entry = direction > 0 ? 0 : lb.num_used - 1;
  const std::size_t n = static_cast<std::size_t>(fe.stored_length);
  for (int k = le == entry ? 1 : kAhead; k <= kAhead; ++k) {
    const int at = le + (direction > 0 ? k : -k);
    if (at >= 0 && at < lb.num_used) fe.data->prefetch(ptr_of(kd, lb, at), n);
  }
}

io_status advance(int fd, byte_span record, int direction, const char* op) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_record_op(fd, record, op)) return st;
    key_desc& kd = K(fd);
    if (!kd.has_cur) return IONOKEY;
    if (io_status st = unlock_record(fd)) return st;
    const int m = S(fd).match_mode;
    std::int32_t e = -1, to = -1;
    if (io_status st = find_entry(fd, kd.cur_key.data(), true, e)) return st;
    io_status st = IOGOOD;
    if (direction < 0) {
      st = prev_entry(fd, to);
    } else if (direction == 0) {
      to = e;
    } else if (e != -1) {
      st = next_entry(fd, to);
    } else if (m == 0 || kd.dups == 1) {
      const int le = leaf_elt(kd);
      if (le >= 0) to = ptr_of(kd, kd.nodes[static_cast<std::size_t>(kd.depth) - 1], le);
    }
    if (st) return st;
    if (to == -1) return direction == 0 ? IONOKEY : (direction < 0 ? IOTOF : IOEOF);
    if (m == 1 || m == 99) {
      g.partial = m == 99;
      const int le = leaf_elt(kd);
      if (le < 0 || keycmp(fd, kd.cur_key.data(), key_at(kd, kd.nodes[static_cast<std::size_t>(kd.depth) - 1], le), false))
        return IONONEXT;
    }
    io_status rs = get_rec(fd, record.data(), to);
    if (!rs && direction != 0) read_ahead(fd, direction);
    return rs;
  });
}

}  // namespace

io_status op_advance(int fd, byte_span record, int direction) { return advance(fd, record, direction, "ADVANCE"); }
io_status op_next(int fd, byte_span record) { return advance(fd, record, 1, "NEXT"); }
io_status op_prev(int fd, byte_span record) { return advance(fd, record, -1, "PREV"); }
io_status op_reread(int fd, byte_span record) { return advance(fd, record, 0, "REREAD"); }

io_status op_add(int fd, byte_span record) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_record_op(fd, record, "ADD")) return st;
    file_entry& fe = F(fd);
    const int nk = S(fd).key_count;
    const std::int16_t ck = fe.cur_key;
    const std::int32_t saved_off = fe.cur_off;
    if (io_status st = unlock_record(fd)) return st;
    save_keys(fe);
    auto give_up = [&](io_status st) {
      restore_keys(fe);
      fe.cur_key = ck;
      fe.cur_off = saved_off;
      fe.locked_off = -1;
      return st;
    };
    // The place: the head of the deleted chain, else the end of the data file, rounded up to a
    // whole record.
    std::int32_t head = -1, next = -1;
    if (io_status st = peek_deleted(fd, head, next)) return give_up(st);
    const bool from_chain = head != -1;
    const std::int64_t old_size = fe.data->size();
    if (old_size < 0) return give_up(IODATSEEK);
    std::int64_t place = head;
    if (!from_chain) {
      place = (old_size + fe.stored_length - 1) / fe.stored_length * fe.stored_length;
      if (place + fe.stored_length > INT32_MAX) return give_up(IODATWRITE);
    }
    fe.cur_off = static_cast<std::int32_t>(place);
    fe.locked_off = fe.cur_off;
    for (int k = 0; k < nk; ++k) {
      fe.cur_key = static_cast<std::int16_t>(k);
      io_status st = key_lookup(fd, record.data());
      if (st == IOGOOD && K(fd).dups != 1) return give_up(IODUP);
      if (st != IOGOOD && st != IONOKEY) return give_up(st);
    }
    if (from_chain) {
      fe.undo_stored.resize(static_cast<std::size_t>(fe.stored_length));
      if (io_status st = read_exact(fe.data.get(), place, fe.undo_stored.data(), fe.undo_stored.size(), IODATREAD))
        return give_up(st);
      // The place leaves the chain before anything is written into it: a stop in between
      // leaves it unused, where a chain leading into a live record would be damaged.
      if (io_status st = write_i32(fe.index.get(), fe.chain_place, next, IOIDXWRITE)) return give_up(st);
    }
    const std::int64_t old_memo_size = fe.memo ? fe.memo->size() : -1;
    auto undo_data = [&] {
      // Blocks this ADD appended are cut off again; blocks it took from the free space go back.
      for (std::size_t m = 0; m < fe.memo_off.size(); ++m)
        if (fe.memo_off[m] < old_memo_size) free_memo(fd, fe.memo_cap[m], fe.memo_off[m], true);
      if (old_memo_size >= 0 && fe.memo->size() > old_memo_size) fe.memo->truncate(old_memo_size);
      if (from_chain) {
        write_exact(fe.data.get(), place, fe.undo_stored.data(), fe.undo_stored.size(), IODATWRITE);
        write_i32(fe.index.get(), fe.chain_place, head, IOIDXWRITE);
      } else {
        fe.data->truncate(old_size);
      }
    };
    for (std::size_t m = 0; m < fe.memo_off.size(); ++m) {
      fe.memo_cap[m] = 0;
      fe.memo_off[m] = -1;
    }
    // Gaps between stored fields are zero; a record stored as it is needs no buffer.
    if (!fe.same_layout) std::memset(g.stored.data(), 0, static_cast<std::size_t>(fe.stored_length));
    io_status st = writedata(fd, record.data());
    if (!st) st = fe.io_error;
    if (st) {
      undo_data();
      return give_up(st);
    }
    int added = 0;
    for (int k = 0; k < nk && !st; ++k) {
      fe.cur_key = static_cast<std::int16_t>(k);
      st = add_key(fd, K(fd).cur_key.data(), true);
      if (!st) ++added;
      if (!st) st = fe.io_error;
      if (st) diag_note("DIAG: key %d add failed: %s", k, status_name(st));
    }
    if (st) {
      for (int k = added - 1; k >= 0; --k) {
        fe.cur_key = static_cast<std::int16_t>(k);
        del_key(fd);
      }
      undo_data();
      return give_up(st);
    }
    fe.cur_key = ck;
    return unlock_record(fd);
  });
}

namespace {

// The end of UPDATE and DELETE: back on the key they began with, no other key positioned, the
// record unlocked. The operation's own failure comes before the unlock's.
io_status end_change(int fd, std::int16_t key, io_status st) {
  F(fd).cur_key = key;
  forget_other_keys(fd);
  io_status us = unlock_record(fd);
  return st ? st : us;
}

}  // namespace

io_status op_update(int fd, byte_span record) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_record_op(fd, record, "UPDATE")) return st;
    file_entry& fe = F(fd);
    const int nk = S(fd).key_count;
    const std::int16_t ck = fe.cur_key;
    io_status st = IOGOOD;
    if (!still_found(fd, st)) return st ? st : IONOKEY;
    if (fe.locked_off != fe.cur_off)
      if ((st = lock_record(fd, true))) return st;
    // The old record is read when something needs it: the old values of keys other than the
    // current one (whose old value is its current key bytes), memo blocks, or an image to put
    // back if writing the new record fails. Overwriting a mapped file within its length is a
    // copy that cannot fail.
    const std::int64_t dsize = fe.data->size();
    const bool safe_write = fe.same_layout && fe.data->mapped() && dsize >= 0 &&
                            fe.cur_off + static_cast<std::int64_t>(fe.stored_length) <= dsize;
    const bool need_old = nk > 1 || !safe_write || fe.memo_count > 0;
    fe.undo_stored.clear();
    if (need_old) {
      if ((st = readdata(fd, g.work.data()))) {
        unlock_record(fd);
        return st;
      }
      if (!safe_write) {
        const std::uint8_t* old_image = fe.same_layout ? g.work.data() : g.stored.data();
        fe.undo_stored.assign(old_image, old_image + fe.stored_length);
      }
    }
    key_copy ck_key(K(fd).cur_key.data(), K(fd).key_length);
    fe.undo_old.resize(static_cast<std::size_t>(nk));
    fe.undo_new.resize(static_cast<std::size_t>(nk));
    fe.undo_changed.assign(static_cast<std::size_t>(nk), 0);
    for (int i = 0; i < nk && !st; ++i) {
      fe.cur_key = static_cast<std::int16_t>(i);
      key_desc& kd = K(fd);
      if (i != ck && (st = key_lookup(fd, g.work.data()))) break;
      std::vector<std::uint8_t>& nv = fe.undo_new[static_cast<std::size_t>(i)];
      nv.resize(static_cast<std::size_t>(kd.key_length));
      make_key(fd, record.data(), nv.data());
      add_recno(fd, nv.data());
      copy_key(fe.undo_old[static_cast<std::size_t>(i)], kd);
      if (keycmp(fd, nv.data(), kd.cur_key.data(), false) == 0) continue;
      fe.undo_changed[static_cast<std::size_t>(i)] = 1;
      if (kd.dups != 1) {
        std::int32_t found = -1;
        if ((st = find_entry(fd, nv.data(), true, found))) break;
        if (found != -1) st = IODUP;
      }
    }
    int done = 0;
    bool wrote = false;
    if (!st) {
      for (int i = 0; i < nk && !st; ++i, ++done) {
        if (!fe.undo_changed[static_cast<std::size_t>(i)]) continue;
        fe.cur_key = static_cast<std::int16_t>(i);
        key_desc& kd = K(fd);
        kd.cur_key.assign(fe.undo_old[static_cast<std::size_t>(i)].begin(), fe.undo_old[static_cast<std::size_t>(i)].end());
        kd.has_cur = true;
        if ((st = del_key(fd))) {
          diag_note("DIAG: key %d update failed: %s", i, status_name(st));
          break;
        }
        kd.cur_key.assign(fe.undo_new[static_cast<std::size_t>(i)].begin(), fe.undo_new[static_cast<std::size_t>(i)].end());
        if ((st = add_key(fd, kd.cur_key.data()))) {
          diag_note("DIAG: key %d update failed: %s", i, status_name(st));
          kd.cur_key.assign(fe.undo_old[static_cast<std::size_t>(i)].begin(), fe.undo_old[static_cast<std::size_t>(i)].end());
          add_key(fd, kd.cur_key.data());
          break;
        }
        if ((st = fe.io_error)) {
          diag_note("DIAG: key %d update failed: %s", i, status_name(st));
          ++done;
          break;
        }
      }
      if (!st) {
        wrote = true;
        st = writedata(fd, record.data());
        if (!st) st = fe.io_error;
      }
    }
    if (st) {
      // Undo: every changed key back to its old value, the old record back in place.
      for (int i = done - 1; i >= 0; --i) {
        if (!fe.undo_changed[static_cast<std::size_t>(i)]) continue;
        fe.cur_key = static_cast<std::int16_t>(i);
        key_desc& kd = K(fd);
        kd.cur_key.assign(fe.undo_new[static_cast<std::size_t>(i)].begin(), fe.undo_new[static_cast<std::size_t>(i)].end());
        kd.has_cur = true;
        if (del_key(fd) == IOGOOD) {
          kd.cur_key.assign(fe.undo_old[static_cast<std::size_t>(i)].begin(), fe.undo_old[static_cast<std::size_t>(i)].end());
          add_key(fd, kd.cur_key.data());
        }
      }
      if (wrote && !fe.undo_stored.empty())
        write_exact(fe.data.get(), fe.cur_off, fe.undo_stored.data(), fe.undo_stored.size(), IODATWRITE);
      fe.cur_key = ck;
      key_desc& kc = K(fd);
      std::memcpy(kc.cur_key.data(), ck_key.data(), static_cast<std::size_t>(kc.key_length));
      kc.has_cur = true;
    }
    return end_change(fd, ck, st);
  });
}

io_status op_delete(int fd, byte_span record) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_record_op(fd, record, "DELETE")) return st;
    file_entry& fe = F(fd);
    const int nk = S(fd).key_count;
    const std::int16_t ck = fe.cur_key;
    io_status st = IOGOOD;
    if (!still_found(fd, st)) return st ? st : IONOKEY;
    if (fe.locked_off != fe.cur_off) return IONOLOCK;
    if ((st = readdata(fd, g.work.data()))) {
      unlock_record(fd);
      return st;
    }
    const std::uint8_t* old_image = fe.same_layout ? g.work.data() : g.stored.data();
    fe.undo_stored.assign(old_image, old_image + 4);
    // The keys let go of the record first, then its place goes on the deleted chain, and only
    // then are its memo blocks given back: a stop or a failure part way never leaves a record
    // that a key still finds with its place or its memo texts free for reuse.
    int deleted = 0;
    for (int k = 0; k < nk && !st; ++k) {
      fe.cur_key = static_cast<std::int16_t>(k);
      st = key_lookup(fd, g.work.data());
      if (!st) st = del_key(fd);
      if (!st) ++deleted;
      if (!st) st = fe.io_error;
      if (st) diag_note("DIAG: key %d delete failed: %s", k, status_name(st));
    }
    if (!st) {
      st = free_record(fd, fe.cur_off);
      if (st) write_exact(fe.data.get(), fe.cur_off, fe.undo_stored.data(), 4, IODATWRITE);
    }
    if (st) {
      for (int k = deleted - 1; k >= 0; --k) {
        fe.cur_key = static_cast<std::int16_t>(k);
        add_key(fd, K(fd).cur_key.data());
      }
    } else {
      // A block that cannot be given back (the disk is full) stays unused: room lost, nothing
      // else.
      for (std::size_t m = 0; m < fe.memo_off.size(); ++m) {
        if (io_status ms = free_memo(fd, fe.memo_cap[m], fe.memo_off[m], true))
          diag_note("DIAG: memo %zu of deleted record %ld not given back: %s", m + 1,
                    static_cast<long>(fe.cur_off), status_name(ms));
        fe.memo_cap[m] = 0;
        fe.memo_off[m] = -1;
      }
    }
    return end_change(fd, ck, st);
  });
}

io_status op_lock(int fd, byte_span) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_fd(fd, "LOCK", true)) return st;
    return lock_record(fd, true);
  });
}

io_status op_unlock(int fd, byte_span) {
  return guarded(fd, [&]() -> io_status {
    if (io_status st = check_fd(fd, "UNLOCK", true)) return st;
    return unlock_record(fd);
  });
}

void install_driver(int identifier) {
  if (identifier < 1 || identifier > kMaxIdentifiers) return;
  indirection_table& t = indirection_tables[static_cast<std::size_t>(identifier)];
  t.reserved = 0;
  t.init = op_init;
  t.open = op_open;
  t.close = op_close;
  t.add = op_add;
  t.del = op_delete;
  t.find = op_find;
  t.first = op_first;
  t.last = op_last;
  t.lock = op_lock;
  t.next = op_next;
  t.prev = op_prev;
  t.unlock = op_unlock;
  t.update = op_update;
  t.hook14 = no_hook;
  t.login = no_hook;
  t.hook16 = no_hook;
  t.hook17 = no_hook;
  t.hook18 = no_hook;
  t.select = op_select;
  t.reread = op_reread;
  t.name = op_name;
}

void set_new_file_elements(int n) { g.new_file_elements = n < 2 ? 2 : n; }

std::int32_t current_data_offset(int fd) {
  if (g.open_count < 0 || fd < 0 || fd >= kMaxFiles || !F(fd).index) return -1;
  return F(fd).cur_off;
}

void abandon_all() {
  g.files.clear();
  free_everything();
  for (auto& s : open_file_slots) s = open_file_slot{};
}

}  // namespace qv::db
