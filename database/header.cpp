// The file table, exact transfers, the file-number check, the naming rule and the index header.
#include <cstring>
#include <new>

#include "database/engine.h"

namespace qv::db {

// Turns an index header into the in-memory description the engine works from, and lays down a
// fresh header for a new file. Writing ends by reading the header back, so new and existing files
// pass the same checks and fill file_entry in the same way. The program's definitions in the
// open_file_slot are the yardstick: a header that disagrees with them is refused with a diagnostic
// note and a status. All state sits in g and open_file_slots, indexed by the same fd, so check_fd
// has to come before anything that uses F(fd).
std::array<open_file_slot, kMaxFiles> open_file_slots{};

namespace detail {

engine_state g;

// Keeps the bytes already there and never shrinks the buffer. The limit is tested only when growth
// is needed, so a buffer that is already large enough passes even after the limit was lowered.
// Growth may move the storage, so pointers into buf taken earlier must be taken again.
void grow(std::vector<std::uint8_t>& buf, std::size_t n) {
  if (buf.size() >= n) return;
  if (n > alloc_limit()) out_of_memory();
  try {
    buf.resize(n, 0);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

// A short count is a failure here, the end of the file included, and buf may then be partly
// overwritten.
io_status read_exact(File* f, std::int64_t at, std::uint8_t* buf, std::size_t n, io_status fail) {
  if (!f || at < 0) return fail;
  return f->read_at(at, buf, n) == static_cast<std::int64_t>(n) ? IOGOOD : fail;
}

// A short write is reported as a failure, but the bytes that did reach the file stay there;
// undoing them is up to the caller.
io_status write_exact(File* f, std::int64_t at, const std::uint8_t* buf, std::size_t n,
                      io_status fail) {
  if (!f || at < 0) return fail;
  return f->write_at(at, buf, n) == static_cast<std::int64_t>(n) ? IOGOOD : fail;
}

// On failure v keeps its former value.
io_status read_i32(File* f, std::int64_t at, std::int32_t& v, io_status fail) {
  std::uint8_t b[4];
  io_status st = read_exact(f, at, b, 4, fail);
  if (st == IOGOOD) v = get_i32(b, 0);
  return st;
}

io_status write_i32(File* f, std::int64_t at, std::int32_t v, io_status fail) {
  std::uint8_t b[4];
  put_i32(b, 0, v);
  return write_exact(f, at, b, 4, fail);
}

// The order of the tests matters: g.files has its entries only while the table is initialised, and
// F(fd) indexes it unchecked, so open_count and the range come before the look at the index
// handle. With needs_open false a slot without an open index passes too.
io_status check_fd(int fd, const char* op, bool needs_open) {
  if (g.open_count < 0) {
    diag_note("ERROR: NOR-BASE file table not initialized (%s)", op);
    return IOERROR;
  }
  if (fd < 0 || fd >= kMaxFiles || (needs_open && !F(fd).index)) {
    diag_note("ERROR: bad NOR-BASE fd_sys (%d:[1...%d]) (%s)", fd, kMaxFiles, op);
    return IOERROR;
  }
  return IOGOOD;
}

namespace {

const char* lock_name(int v) {
  if (v == -2) return "NB_FILE_LOCK";
  if (v == -1) return "NB_WRITE_LOCK";
  if (v == 0) return "no_LOCK";
  if (v > 0) return "NB_READ_LOCK";
  return "?";
}

// Sequential reader over the index file.
struct header_reader {
  File* f;
  std::int64_t pos = 0;
  io_status i16(std::int16_t& v) {
    std::uint8_t b[2];
    if (read_exact(f, pos, b, 2, IOIDXREAD)) return IOIDXREAD;
    pos += 2;
    v = get_i16(b, 0);
    return IOGOOD;
  }
  io_status i32(std::int32_t& v) {
    if (read_i32(f, pos, v, IOIDXREAD)) return IOIDXREAD;
    pos += 4;
    return IOGOOD;
  }
  io_status bytes(std::uint8_t* b, std::size_t n) {
    if (read_exact(f, pos, b, n, IOIDXREAD)) return IOIDXREAD;
    pos += static_cast<std::int64_t>(n);
    return IOGOOD;
  }
};

bool is_name_char(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_letter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The field-name length of a "110" or "120" header, read from where the first field record
// begins: the first place behind the first name where a plausible type, offset and length
// are followed by the letter that starts the second name.
io_status detect_namelen(int fd, header_reader& r) {
  file_entry& fe = F(fd);
  std::uint8_t b[40];
  std::int64_t start = r.pos;
  if (read_exact(fe.index.get(), start, b, 40, IOIDXREAD)) return IOIDXREAD;
  int i = 0;
  while (i < 40 && is_name_char(b[i])) ++i;
  int len = fe.stored_length;
  // The fit is tried before the zero test below, since a true type word may itself begin with a
  // zero byte.
  for (;; ++i) {
    bool fits = false;
    // A fit looks at b[i] to b[i + 6], so the last place that can be tried in the 40 bytes is 33.
    if (i + 7 <= 40) {
      int t = get_i16(b, static_cast<std::size_t>(i));
      int o = get_i16(b, static_cast<std::size_t>(i) + 2);
      int l = get_i16(b, static_cast<std::size_t>(i) + 4);
      fits = t >= 0 && t <= 8 && o >= 0 && o < len && l > 0 && l <= len && o + l <= len &&
             is_letter(b[i + 6]);
    }
    if (fits) {
      fe.namelen = static_cast<std::int16_t>(i);
      break;
    }
    // Only zero padding may lie between the name and its type; another byte that does not fit, or
    // the end of the 40 bytes, ends the search with IOCONFIG.
    if (i < 40 && b[i] == 0) continue;
    diag_note("could not determine NAMELEN[%s]", fe.index_name.c_str());
    return IOCONFIG;
  }
  r.pos = start;
  return IOGOOD;
}

// The size a field takes in the stored record: a memo leaves its 8-byte descriptor there (2 + 2 +
// 4), whatever its text length in the program record.
int prog_size(const field_definition& f) { return f.type == FT_MEMO ? 8 : f.length; }

}  // namespace

// Marks the lock in memory without asking the system for one. It does not nest: a second call is
// noted and sets the same value, and one idx_unlock clears it.
io_status idx_lock(int fd) {
  file_entry& fe = F(fd);
  if (fe.ilocked != 0)
    diag_note("IDXLOCK(%s(%d)) when ilocked=%s(%d)", "NB_FILE_LOCK", -2, lock_name(fe.ilocked),
              fe.ilocked);
  fe.ilocked = -2;
  return IOGOOD;
}

// Releasing the lock is the point at which changed nodes must have reached the file. The mark is
// cleared even when the flush fails, so the returned status is the caller's sign of the failure.
// With no lock held, nothing is flushed.
io_status idx_unlock(int fd) {
  file_entry& fe = F(fd);
  if (fe.ilocked != -2)
    diag_note("IDXUNLOCK(%s(%d)) when ilocked=%s(%d)", "NB_FILE_LOCK", -2,
              lock_name(fe.ilocked), fe.ilocked);
  if (fe.ilocked == 0) return IOGOOD;
  io_status st = flush_index(fd);
  fe.ilocked = 0;
  return st;
}

io_status write_index_header(int fd) {
  file_entry& fe = F(fd);
  open_file_slot& sl = S(fd);
  const int nf = sl.field_count, nk = sl.key_count;
  std::vector<std::uint8_t> h;
  auto i16 = [&](int v) {
    std::size_t at = h.size();
    h.resize(at + 2);
    put_i16(h, at, static_cast<std::int16_t>(v));
  };
  auto i32 = [&](std::int32_t v) {
    std::size_t at = h.size();
    h.resize(at + 4);
    put_i32(h, at, v);
  };
  for (char c : std::string_view("NORBASE")) h.push_back(static_cast<std::uint8_t>(c));
  for (int i = 0; i < 3; ++i) h.push_back(static_cast<std::uint8_t>(fe.version[i]));
  i16(fe.elements);
  fe.field_off.assign(static_cast<std::size_t>(nf), 0);
  int total = 0;
  // Stored fields are packed without gaps: lengths 4, memo and 10 give offsets 0, 4 and 12 and a
  // total of 22.
  for (int i = 0; i < nf; ++i) {
    fe.field_off[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(total);
    total += prog_size(sl.fields[i]);
  }
  // Offsets are narrowed to 16 bits in the loop above, so they hold good only once the total is
  // known to fit.
  if (total > 32767) {
    diag_note("ERROR: record of %s too long (%d)", fe.index_name.c_str(), total);
    return IOFLDDEF;
  }
  i16(total);
  i16(20);
  i16(nf);
  i16(nk);
  // Here 7 + 3 + 5 x 2 = 20 bytes are in the buffer, the place of the deleted-chain head.
  fe.chain_place = static_cast<std::int32_t>(h.size());
  i32(-1);
  for (int i = 0; i < nf; ++i) {
    const field_definition& f = sl.fields[i];
    std::size_t at = h.size();
    h.resize(at + 20, 0);
    // The pointer is taken after the resize, which may move the buffer. A name of 20 characters or
    // more is cut and has no NUL in the file.
    if (f.name) std::strncpy(reinterpret_cast<char*>(h.data() + at), f.name, 20);
    i16(f.type);
    i16(fe.field_off[static_cast<std::size_t>(i)]);
    i16(f.length);
  }
  for (int k = 0; k < nk; ++k) {
    const key_definition& kd = sl.keys[k];
    for (int s = 0; s < kd.segments && s < kMaxSegments; ++s) {
      int fi = kd.seg_field[s];
      if (fi < 0 || fi >= nf) {
        diag_note("ERROR: key %d:%d names field %d of %d", k, s, fi, nf);
        return IOKEYDEF;
      }
      const field_definition& f = sl.fields[fi];
      // seg_offset counts from the start of the program record, so the field's own offset there is
      // taken off before the stored one is added. A segment at 10 in a field at 8 that is stored
      // at 6 gets 6 + 2 = 8.
      i16(fe.field_off[static_cast<std::size_t>(fi)] + (kd.seg_offset[s] - f.offset));
      i16(kd.seg_length[s]);
      i16(kd.dups);
      i16(f.type);
      i16(s + 1 < kd.segments ? 1 : 0);
    }
    // An empty free-node chain and a root that does not exist yet; read_index_header takes the
    // second -1 as the order to make the root leaf.
    i32(-1);
    i32(-1);
  }
  for (int v : {0, 2, 1, 1, 0}) i16(v);
  i32(-1);
  i32(-1);
  if (io_status st = write_exact(fe.index.get(), 0, h.data(), h.size(), IOIDXWRITE)) return st;
  // Reading back fills file_entry and makes the root leaves, so it has to follow the header's
  // write.
  return read_index_header(fd);
}

// Needs the index open and the slot's definitions filled in. It may write: a key whose root is -1
// gets its root leaf here. The first mismatch returns at once and leaves the entry partly filled.
io_status read_index_header(int fd) {
  file_entry& fe = F(fd);
  open_file_slot& sl = S(fd);
  const char* name = fe.index_name.c_str();
  header_reader r{fe.index.get()};
  std::uint8_t head[10];
  if (r.bytes(head, 10)) return IOIDXREAD;
  std::memcpy(fe.version, head + 7, 3);
  fe.version[3] = 0;
  fe.namelen = 0;
  if (std::memcmp(head, "NORBASE", 7) != 0) {
    diag_note("ERROR: %s is not a current NORBASE index!", name);
    return IOBADOPEN;
  }
  if (std::strcmp(fe.version, "110") == 0) {
    // The -1 marks a version whose memo fields are not counted and take their declared length
    // instead of a descriptor; it becomes 0 after the field loop.
    fe.memo_count = -1;
  } else if (std::strcmp(fe.version, "120") == 0 || std::strcmp(fe.version, "121") == 0) {
    fe.memo_count = 0;
    fe.real_exch_bad = 1;
    // This 20 just says that a NAMELEN word follows; the value read below replaces it. A namelen
    // left at 0 leads to detect_namelen.
    if (fe.version[2] == '1') fe.namelen = 20;
  } else {
    diag_note("ERROR: NORBASE version mismatch (prg:%s != %s:%s)", "121", name, fe.version);
    return IOBADOPEN;
  }
  std::int16_t elements = 0, stored = 0, nf = 0, nk = 0;
  if (r.i16(elements)) return IOIDXREAD;
  if (elements < 2) {
    diag_note("ERROR: Invalid element count: %d (min is 2) in %s", elements, name);
    return IOERROR;
  }
  fe.elements = elements;
  if (r.i16(stored)) return IOIDXREAD;
  if (stored <= 0) {
    diag_note("ERROR: Invalid record length: %d in %s", stored, name);
    return IOFLDDEF;
  }
  fe.stored_length = stored;
  if (fe.namelen > 0) {
    if (r.i16(fe.namelen)) return IOIDXREAD;
    if (fe.namelen <= 0 || fe.namelen > 255) {
      diag_note("ERROR: Invalid name length: %d in %s", fe.namelen, name);
      return IOCONFIG;
    }
  }
  if (r.i16(nf)) return IOIDXREAD;
  if (nf != sl.field_count) {
    int d = nf - sl.field_count;
    diag_note("ERROR: Field count change: %s has %d too %s fields", name, d < 0 ? -d : d,
              d > 0 ? "many" : "few");
    return IOFLDDEF;
  }
  if (r.i16(nk)) return IOIDXREAD;
  if (nk != sl.key_count) {
    int d = nk - sl.key_count;
    diag_note("ERROR: Key count change: %s has %d too %s keys", name, d < 0 ? -d : d,
              d > 0 ? "many" : "few");
    return IOKEYDEF;
  }
  // 20 in a "121" header, 18 in the older ones. The place is kept for later updates; the head's
  // value is read merely to step over it.
  fe.chain_place = static_cast<std::int32_t>(r.pos);
  std::int32_t chain = 0;
  if (r.i32(chain)) return IOIDXREAD;
  if (fe.namelen == 0)
    if (io_status st = detect_namelen(fd, r)) return st;

  fe.field_off.assign(static_cast<std::size_t>(nf), 0);
  // One byte more than the name, so that a name filling its whole field still ends in a NUL for
  // the notes.
  std::vector<std::uint8_t> fname(static_cast<std::size_t>(fe.namelen) + 1, 0);
  int total = 0;
  for (int i = 0; i < nf; ++i) {
    const field_definition& pf = sl.fields[i];
    std::int16_t type = 0, off = 0, len = 0;
    if (r.bytes(fname.data(), static_cast<std::size_t>(fe.namelen))) return IOIDXREAD;
    const char* fn = reinterpret_cast<const char*>(fname.data());
    if (r.i16(type)) return IOIDXREAD;
    // 16- and 32-bit integer types may stand for each other, but the length must still agree
    // below.
    bool int_pair = (type == FT_INT16 && pf.type == FT_INT32) || (type == FT_INT32 && pf.type == FT_INT16);
    if (type != pf.type && !int_pair) {
      diag_note("ERROR: Field %d(%s) type change in %s", i, fn, name);
      return IOFLDDEF;
    }
    if (type == FT_MEMO && fe.memo_count >= 0) ++fe.memo_count;
    if (r.i16(off)) return IOIDXREAD;
    fe.field_off[static_cast<std::size_t>(i)] = off;
    if (r.i16(len)) return IOIDXREAD;
    if (len != pf.length) {
      diag_note("ERROR: Field %d(%s) length change in %s (file:%d prg:%d)", i, fn, name, len,
                pf.length);
      return IOFLDDEF;
    }
    // Gaps are accepted, but an offset below the sum of the sizes before it is not: after fields
    // of 4 and 10 bytes the third must start at 14 or later.
    if (off < total) {
      diag_note("ERROR: Field %d(%s) offset change in %s", i, fn, name);
      return IOFLDDEF;
    }
    // A field that would lie beyond the stored record marks a damaged header.
    int takes = (type == FT_MEMO && fe.memo_count >= 0) ? 8 : pf.length;
    if (pf.length < 0 || off + takes > fe.stored_length) {
      diag_note("ERROR: Field %d(%s) beyond the record in %s (%d+%d > %d)", i, fn, name, off,
                takes, fe.stored_length);
      return IOFLDDEF;
    }
    total += prog_size(pf);
  }
  if (fe.memo_count < 0) fe.memo_count = 0;
  // Equal lengths are not enough: each field must also start at the same offset in both records,
  // directly behind the one before it, and the last must end at the stored length. A real in a
  // "110" file rules the shared layout out even then.
  fe.same_layout = fe.memo_count == 0 && fe.stored_length == sl.record_length;
  for (int i = 0, at = 0; i < nf && fe.same_layout; ++i) {
    const field_definition& pf = sl.fields[i];
    fe.same_layout = fe.field_off[static_cast<std::size_t>(i)] == at && pf.offset == at &&
                     !(pf.type == FT_REAL8 && std::strcmp(fe.version, "110") == 0);
    at += pf.length;
    if (i + 1 == nf && at != fe.stored_length) fe.same_layout = false;
  }
  if (fe.memo_count > 0) {
    fe.memo_cap.assign(static_cast<std::size_t>(fe.memo_count), 0);
    fe.memo_off.assign(static_cast<std::size_t>(fe.memo_count), -1);
  }
  // With memo fields, the free-space key becomes one more key at index nk; otherwise its record in
  // the header is left unread.
  const int nkeys = nk + (fe.memo_count > 0 ? 1 : 0);
  fe.keys.clear();
  fe.keys.resize(static_cast<std::size_t>(nkeys));
  // cur_key is set first because the node routines called below take fd and a level but no key.
  // fe.keys already has its full size, so the reference kd stays valid.
  auto read_key = [&](int j) -> io_status {
    fe.cur_key = static_cast<std::int16_t>(j);
    key_desc& kd = fe.keys[static_cast<std::size_t>(j)];
    const bool memo_key = j == nk;
    const key_definition* pk = memo_key ? nullptr : &sl.keys[j];
    const int segs = memo_key ? 1 : pk->segments;
    if (segs < 1 || segs > kMaxSegments) {
      diag_note("ERROR: key %d has %d segments", j, segs);
      return IOKEYDEF;
    }
    int klen = 0;
    for (int s = 0; s < segs; ++s) {
      std::int16_t w[5];
      for (auto& v : w)
        if (r.i16(v)) return IOIDXREAD;
      const long at = static_cast<long>(r.pos);
      std::int16_t seg_type = w[3];
      if (!memo_key) {
        int fi = pk->seg_field[s];
        if (fi < 0 || fi >= nf) {
          diag_note("ERROR: key %d:%d names field %d of %d", j, s, fi, nf);
          return IOKEYDEF;
        }
        const field_definition& pf = sl.fields[fi];
        int want = fe.field_off[static_cast<std::size_t>(fi)] + (pk->seg_offset[s] - pf.offset);
        if (w[0] != want) {
          diag_note("ERROR: Offset change in key %d:%d (prg:%d %s:%d) (%ld)", j, s,
                    pk->seg_offset[s], name, w[0], at);
          return IOKEYDEF;
        }
        if (w[1] != pk->seg_length[s]) {
          diag_note("ERROR: Length change in key %d:%d (prg:%d %s:%d) (%ld)", j, s,
                    pk->seg_length[s], name, w[1], at);
          return IOKEYDEF;
        }
        if (w[2] != pk->dups) {
          diag_note("ERROR: Uniquness change in key %d:%d (prg:%d %s:%d) (%ld)", j, s, pk->dups,
                    name, w[2], at);
          return IOKEYDEF;
        }
        bool ints = (w[3] == FT_INT16 || w[3] == FT_INT32) &&
                    (pf.type == FT_INT16 || pf.type == FT_INT32);
        if (w[3] != pf.type && !ints) {
          diag_note("ERROR: Type change in key %d:%d (prg:%d %s:%d) (%ld)", j, s, pf.type, name,
                    w[3], at);
          return IOKEYDEF;
        }
        // Whichever side holds which of the two integer types, a mixed segment is handled as
        // FT_INT16.
        if (ints && w[3] != pf.type) seg_type = FT_INT16;
        int more = s + 1 < segs ? 1 : 0;
        // Without this check a changed number of segments would make the reader take segment words
        // for the free-chain head and the root, or the other way round.
        if (w[4] != more) {
          diag_note("ERROR: Membership change in key %d:%d (prg:%d %s:%d) (%ld)", j, s, more,
                    name, w[4], at);
          return IOKEYDEF;
        }
      } else if (w[1] != 2 || (w[3] != FT_INT16 && w[3] != FT_INT32) || w[0] < 0) {
        diag_note("ERROR: memo free-space key damaged in %s (%ld)", name, at);
        return IOKEYDEF;
      }
      if (w[1] <= 0 || w[0] < 0 || w[0] + w[1] > fe.stored_length) {
        if (!memo_key) {
          diag_note("ERROR: key %d:%d lies beyond the record in %s (%ld)", j, s, name, at);
          return IOKEYDEF;
        }
      }
      // place is the segment's position within the key value, where segments lie back to back:
      // lengths 10 and 4 give places 0 and 10.
      kd.seg[static_cast<std::size_t>(s)] = {w[0], static_cast<std::int16_t>(klen), w[1], seg_type};
      klen += w[1];
      if (w[4] == 0 || s + 1 == segs) kd.dups = w[2];
    }
    if (memo_key) kd.dups = 1;
    kd.seg_count = static_cast<std::int16_t>(segs);
    // The appended data offset is described by the fixed slot seg[5], whatever seg_count says. A
    // 10-byte text key with duplicates has key_length 14 and stride 18.
    if (kd.dups == 1) {
      kd.seg[5] = {0, static_cast<std::int16_t>(klen), 4, FT_INT32};
      klen += 4;
    }
    // Tested while klen is still an int, before it is narrowed. With 14 key bytes, 50 elements
    // need 4 + 50 x 18 = 904 bytes, and 1820 elements are the most that fit.
    if (node_bytes(fe.elements, klen) > kMaxNodeBytes) {
      diag_note("ERROR: Invalid element count: %d for key %d of %d bytes in %s", fe.elements, j,
                klen, name);
      return IOERROR;
    }
    kd.key_length = static_cast<std::int16_t>(klen);
    kd.stride = klen + 4;
    kd.plain_text = 0;
    if (!memo_key) {
      // run is where the next segment must begin, or -1 once one is not plain text. The appended
      // data offset is not counted, so with duplicates plain_text is 4 less than key_length.
      int run = 0;
      for (int s = 0; s < segs; ++s) {
        const segment& sg = kd.seg[static_cast<std::size_t>(s)];
        if (sg.place != run || !(sg.type == FT_TEXT || (sg.type == FT_TEXT5 && sg.length != 4))) {
          run = -1;
          break;
        }
        run += sg.length;
      }
      if (run > 0) kd.plain_text = run;
    }
    kd.depth = -1;
    // Level 0 must exist before the root's offset and image are put into it; the tree's height is
    // not known until the root has been read.
    makenodes(fd, kd, 1);
    kd.free_head_place = static_cast<std::int32_t>(r.pos);
    std::int32_t free_head = 0, root = 0;
    if (r.i32(free_head)) return IOIDXREAD;
    kd.root_place = static_cast<std::int32_t>(r.pos);
    if (r.i32(root)) return IOIDXREAD;
    kd.node_off[0] = root;
    if (root == -1) {
      // A new key: its empty root leaf is written at once and entered in the header.
      kd.nodes[0].height = 0;
      clear_node(kd.nodes[0]);
      kd.node_off[0] = -1;
      // One past the node's capacity, so it names no slot: 51 where the slots run from 0 to 49.
      kd.c_elt[0] = static_cast<std::int16_t>(fe.elements + 1);
      if (io_status st = writeidx(fd, 0)) return st;
      if (io_status st = flush_level(fd, 0)) return st;
      // The root's offset is entered last, once the leaf is written. A program that dies before
      // this leaves -1 in the header, and the next open makes a root again.
      if (io_status st = write_i32(fe.index.get(), kd.root_place, kd.node_off[0], IOIDXWRITE))
        return st;
    } else {
      // Checked before the read, so that a damaged offset is not taken for a node.
      if (!valid_node_offset(fd, root)) {
        diag_note("ERROR: root %ld of key %d out of range in %s", static_cast<long>(root), j, name);
        return IOIDXREAD;
      }
      if (io_status st = readidx(fd, 0, 0)) return st;
    }
    r.pos = kd.root_place + 4;
    int h = kd.nodes[0].height;
    // A root of height h heads a path of h + 1 nodes: height 2 needs levels for the root, one
    // inner node and the leaf.
    if (h > 0) size_at_open(fd, kd, h + 1);
    return IOGOOD;
  };
  io_status result = IOGOOD;
  for (int j = 0; j < nkeys && result == IOGOOD; ++j) result = read_key(j);
  // read_key moved the current key along with it, so it is put back to the first one, after a
  // failure too.
  fe.cur_key = 0;
  return result;
}

// The File handles are left alone. check_fd judges by the index pointer, so the slot counts as
// open until the caller drops that too.
void release_file(int fd) {
  file_entry& fe = F(fd);
  fe.field_off.clear();
  fe.keys.clear();
  fe.memo_cap.clear();
  fe.memo_off.clear();
  fe.memo_count = -1;
  fe.named = false;
  fe.data_name.clear();
  fe.index_name.clear();
  fe.memo_name.clear();
}

}  // namespace detail

// Looks for the last dot behind the last separator. "CUST.NEW" keeps its name for the data file
// and gives "CUST.IDX" and "CUST.MEM"; "CUST." gives "CUST.DAT"; in "dir.1/CUST" the slash ends
// the search first, so ".DAT" is added to the whole name.
file_names build_file_names(const std::string& base) {
  for (std::size_t i = base.size(); i-- > 0;) {
    char c = base[i];
    if (c == '.') {
      std::string stem = base.substr(0, i);
      return {i + 1 == base.size() ? stem + ".DAT" : base, stem + ".IDX", stem + ".MEM"};
    }
    if (c == '/' || c == ':' || c == '\\' || c == ']') break;
  }
  return {base + ".DAT", base + ".IDX", base + ".MEM"};
}

}  // namespace qv::db
