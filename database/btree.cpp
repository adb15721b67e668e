// The B-tree of one key: typed key compare, search, walking in key order, insertion with its
// three kinds of split, and deletion.
#include <bit>
#include <cstdio>
#include <cstring>

#include "database/engine.h"

namespace qv::db::detail {

static_assert(std::endian::native == std::endian::little,
              "key and record bytes are compared and copied in little-endian order");

namespace {

template <typename T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
int order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename T>
int real_order(T a, T b) {
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;  // unordered: a value that is not a number
}

inline std::uint64_t be64(const std::uint8_t* p) { return __builtin_bswap64(load<std::uint64_t>(p)); }
inline std::uint32_t be32(const std::uint8_t* p) { return __builtin_bswap32(load<std::uint32_t>(p)); }
inline std::uint32_t be16(const std::uint8_t* p) { return __builtin_bswap16(load<std::uint16_t>(p)); }

// Unsigned byte order of two texts of n bytes, compared as big-endian words. The last word of
// a text overlaps the one before it, so that no byte outside the n is read.
inline int text_order(const std::uint8_t* a, const std::uint8_t* b, int n) {
  if (n >= 8) {
    for (;;) {
      const std::uint64_t x = be64(a), y = be64(b);
      if (x != y) return x < y ? -1 : 1;
      if (n == 8) return 0;
      const int step = n >= 16 ? 8 : n - 8;
      a += step;
      b += step;
      n -= step;
    }
  }
  std::uint64_t x = 0, y = 0;
  if (n >= 4) {
    x = std::uint64_t{be32(a)} << 32 | be32(a + n - 4);
    y = std::uint64_t{be32(b)} << 32 | be32(b + n - 4);
  } else if (n >= 2) {
    x = be16(a) << 16 | be16(a + n - 2);
    y = be16(b) << 16 | be16(b + n - 2);
  } else if (n == 1) {
    x = *a;
    y = *b;
  }
  return x == y ? 0 : (x < y ? -1 : 1);
}

// The appended data offsets of two keys of a key that allows duplicates.
inline int recno_order(const key_desc& kd, const std::uint8_t* a, const std::uint8_t* b) {
  const std::size_t at = static_cast<std::size_t>(kd.seg[5].place);
  return order(load<std::int32_t>(a + at), load<std::int32_t>(b + at));
}

// keycmp with the partial-compare flag already taken.
inline int compare(int fd, const key_desc& kd, const std::uint8_t* a, const std::uint8_t* b, bool dups, bool partial) {
  const bool recno = dups && !partial && kd.dups == 1;
  if (kd.plain_text && !(partial && kd.seg_count > 1)) {
    if (const int m = text_order(a, b, kd.plain_text)) return m;
    return recno ? recno_order(kd, a, b) : 0;
  }
  int segs = kd.seg_count;
  if (partial && segs > 1) --segs;
  for (int s = 0; s < segs; ++s) {
    const segment& sg = kd.seg[static_cast<std::size_t>(s)];
    const std::uint8_t* pa = a + sg.place;
    const std::uint8_t* pb = b + sg.place;
    int r = 0;
    switch (sg.type) {
      case FT_TEXT5:
        if (sg.length == 4) {
          r = order(load<std::int32_t>(pa), load<std::int32_t>(pb));
          break;
        }
        [[fallthrough]];
      case FT_TEXT: {
        int m = std::memcmp(pa, pb, static_cast<std::size_t>(sg.length));
        r = m < 0 ? -1 : (m > 0 ? 1 : 0);
        break;
      }
      case FT_INT16:
      case FT_INT32:
      case FT_INT:
        r = sg.length == 2 ? order(load<std::int16_t>(pa), load<std::int16_t>(pb))
                           : order(load<std::int32_t>(pa), load<std::int32_t>(pb));
        break;
      case FT_REAL4:
        r = real_order(load<float>(pa), load<float>(pb));
        break;
      case FT_REAL8:
        r = real_order(load<double>(pa), load<double>(pb));
        break;
      default:
        diag_note("DIAG: keycmp: key %d is of type=%d", F(fd).cur_key, sg.type);
        break;
    }
    if (r) return r;
  }
  return recno ? recno_order(kd, a, b) : 0;
}

// The bisection of node_search over the node's used elements, with the given comparison of
// the wanted key with an element's key.
template <class Compare>
int bisect(const key_desc& kd, node_buffer& nb, int& pos, Compare cmp) {
  int low = 0, high = nb.num_used, result = 1, last = -1;
  while (low < high) {
    int mid = (low + high) / 2;
    result = cmp(key_at(kd, nb, mid));
    last = mid;
    if (result > 0) low = mid + 1;
    else if (result < 0) high = mid;
    else low = high = mid;
  }
  pos = low;
  if (last != pos && pos < nb.num_used) result = cmp(key_at(kd, nb, pos));
  return result;
}

}  // namespace

int keycmp(int fd, const std::uint8_t* a, const std::uint8_t* b, bool dups) {
  const bool partial = g.partial;
  g.partial = false;
  return compare(fd, K(fd), a, b, dups, partial);
}

int node_search(int fd, const std::uint8_t* key, node_buffer& nb, int& pos) {
  const key_desc& kd = K(fd);
  const bool dups = kd.dups == 1;
  // The partial-compare flag is set only right before a single compare, never before a search.
  g.partial = false;
  if (kd.plain_text) {
    // The common case, compared inline: text segments back to back, and a data offset.
    const int n = kd.plain_text;
    return bisect(kd, nb, pos, [&](const std::uint8_t* k) {
      if (const int m = text_order(key, k, n)) return m;
      return dups ? recno_order(kd, key, k) : 0;
    });
  }
  return bisect(kd, nb, pos, [&](const std::uint8_t* k) { return compare(fd, kd, key, k, dups, false); });
}

int leaf_elt(key_desc& kd) {
  const std::size_t leaf = static_cast<std::size_t>(kd.depth) - 1;
  int e = kd.c_elt[leaf];
  return (e >= 0 && e < kd.nodes[leaf].num_used) ? e : -1;
}

void ensure_cur_key(key_desc& kd) {
  if (kd.cur_key.size() < static_cast<std::size_t>(kd.key_length))
    kd.cur_key.resize(static_cast<std::size_t>(kd.key_length), 0);
}

// The key's path already leads from the root to a leaf element holding exactly these key
// bytes: an exact search would end there (every entry of a tree is unique), so it need not run.
static bool path_on(key_desc& kd, const std::uint8_t* key, std::int32_t& found) {
  const int leaf = kd.depth - 1;
  if (leaf < 0 || kd.nodes[0].height != leaf) return false;
  for (int l = 0; l <= leaf; ++l) {
    const std::size_t L = static_cast<std::size_t>(l);
    const int e = kd.c_elt[L];
    if (e < 0 || e >= kd.nodes[L].num_used) return false;
    if (l > 0 && ptr_of(kd, kd.nodes[L - 1], kd.c_elt[L - 1]) != kd.node_off[L]) return false;
  }
  node_buffer& lb = kd.nodes[static_cast<std::size_t>(leaf)];
  const int e = kd.c_elt[static_cast<std::size_t>(leaf)];
  if (std::memcmp(key_at(kd, lb, e), key, static_cast<std::size_t>(kd.key_length)) != 0) return false;
  found = ptr_of(kd, lb, e);
  return true;
}

io_status find_entry(int fd, const std::uint8_t* key, bool exact, std::int32_t& found) {
  key_desc& kd = K(fd);
  found = -1;
  if (exact && path_on(kd, key, found)) return IOGOOD;
  int lev = 0, pos = 0;
  for (;;) {
    if (io_status st = readidx(fd, lev, pos)) return st;
    node_buffer& nb = kd.nodes[static_cast<std::size_t>(lev)];
    if (nb.num_used == 0) {
      kd.c_elt[static_cast<std::size_t>(lev)] = 0;
      return IOGOOD;
    }
    int cmp = node_search(fd, key, nb, pos);
    if (nb.height > 0) {
      if (pos >= nb.num_used) pos = nb.num_used - 1;
      kd.c_elt[static_cast<std::size_t>(lev)] = static_cast<std::int16_t>(pos);
      ++lev;
      continue;
    }
    kd.c_elt[static_cast<std::size_t>(lev)] = static_cast<std::int16_t>(pos);
    if (pos < nb.num_used && (exact ? cmp == 0 : cmp <= 0)) found = ptr_of(kd, nb, pos);
    return IOGOOD;
  }
}

namespace {

io_status edge_entry(int fd, bool first, std::int32_t& found) {
  key_desc& kd = K(fd);
  found = -1;
  int lev = 0, pos = 0;
  for (;;) {
    if (io_status st = readidx(fd, lev, pos)) return st;
    node_buffer& nb = kd.nodes[static_cast<std::size_t>(lev)];
    if (nb.num_used == 0) return IOGOOD;
    pos = first ? 0 : nb.num_used - 1;
    kd.c_elt[static_cast<std::size_t>(lev)] = static_cast<std::int16_t>(pos);
    if (nb.height == 0) {
      found = ptr_of(kd, nb, pos);
      return IOGOOD;
    }
    ++lev;
  }
}

}  // namespace

io_status first_entry(int fd, std::int32_t& found) { return edge_entry(fd, true, found); }
io_status last_entry(int fd, std::int32_t& found) { return edge_entry(fd, false, found); }

io_status next_entry(int fd, std::int32_t& found) {
  key_desc& kd = K(fd);
  found = -1;
  const int leaf = kd.depth - 1;
  int lev = leaf;
  auto at_end = [&](int l) {
    return kd.c_elt[static_cast<std::size_t>(l)] >= kd.nodes[static_cast<std::size_t>(l)].num_used - 1;
  };
  while (lev > 0 && at_end(lev)) --lev;
  if (kd.c_elt[static_cast<std::size_t>(lev)] < 0 || at_end(lev)) return IOGOOD;
  ++kd.c_elt[static_cast<std::size_t>(lev)];
  while (lev < leaf) {
    if (io_status st = readidx(fd, lev + 1, kd.c_elt[static_cast<std::size_t>(lev)])) return st;
    ++lev;
    if (kd.nodes[static_cast<std::size_t>(lev)].num_used == 0) return IOGOOD;
    kd.c_elt[static_cast<std::size_t>(lev)] = 0;
  }
  found = ptr_of(kd, kd.nodes[static_cast<std::size_t>(leaf)], kd.c_elt[static_cast<std::size_t>(leaf)]);
  return IOGOOD;
}

io_status prev_entry(int fd, std::int32_t& found) {
  key_desc& kd = K(fd);
  found = -1;
  const int leaf = kd.depth - 1;
  node_buffer& lb = kd.nodes[static_cast<std::size_t>(leaf)];
  std::int16_t& le = kd.c_elt[static_cast<std::size_t>(leaf)];
  if (le == lb.num_used && lb.num_used > 0) {
    le = static_cast<std::int16_t>(lb.num_used - 1);
    found = ptr_of(kd, lb, le);
    return IOGOOD;
  }
  int lev = leaf;
  while (lev > 0 && kd.c_elt[static_cast<std::size_t>(lev)] == 0) --lev;
  int e = kd.c_elt[static_cast<std::size_t>(lev)];
  if (e <= 0 || e > kd.nodes[static_cast<std::size_t>(lev)].num_used) return IOGOOD;
  kd.c_elt[static_cast<std::size_t>(lev)] = static_cast<std::int16_t>(e - 1);
  while (lev < leaf) {
    if (io_status st = readidx(fd, lev + 1, kd.c_elt[static_cast<std::size_t>(lev)])) return st;
    ++lev;
    node_buffer& nb = kd.nodes[static_cast<std::size_t>(lev)];
    if (nb.num_used == 0) return IOGOOD;
    kd.c_elt[static_cast<std::size_t>(lev)] = static_cast<std::int16_t>(nb.num_used - 1);
  }
  found = ptr_of(kd, lb, kd.c_elt[static_cast<std::size_t>(leaf)]);
  return IOGOOD;
}

void make_key(int fd, const std::uint8_t* record, std::uint8_t* key) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  const key_definition& def = S(fd).keys[fe.cur_key];
  for (int s = 0; s < kd.seg_count; ++s) {
    const segment& sg = kd.seg[static_cast<std::size_t>(s)];
    std::memcpy(key + sg.place, record + def.seg_offset[s], static_cast<std::size_t>(sg.length));
  }
  if (kd.dups == 1) std::memset(key + kd.seg[5].place, 0, 4);
}

void add_recno(int fd, std::uint8_t* key) {
  key_desc& kd = K(fd);
  if (kd.dups == 1) put_i32({key + kd.seg[5].place, 4}, 0, F(fd).cur_off);
}

io_status key_lookup(int fd, const std::uint8_t* record) {
  key_desc& kd = K(fd);
  ensure_cur_key(kd);
  make_key(fd, record, kd.cur_key.data());
  add_recno(fd, kd.cur_key.data());
  kd.has_cur = true;
  std::int32_t found = -1;
  if (io_status st = find_entry(fd, kd.cur_key.data(), true, found)) return st;
  return found == -1 ? IONOKEY : IOGOOD;
}

namespace {

// The nodes an insertion at the current path makes: one for each full node from the leaf up,
// and two for a full root (the tree grows a level, then the root's old elements split).
int nodes_needed(const key_desc& kd, int n) {
  int need = 0;
  for (int l = kd.depth - 1; l >= 0; --l) {
    const std::size_t L = static_cast<std::size_t>(l);
    if (kd.c_elt[L] < 0 || kd.nodes[L].num_used < n) break;
    need += l == 0 ? 2 : 1;
  }
  return need;
}

}  // namespace

io_status add_key(int fd, const std::uint8_t* key_in, bool positioned) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  key_copy key(key_in, kd.key_length);
  std::int32_t found = -1;
  io_status st = positioned ? IOGOOD : find_entry(fd, key.data(), true, found);
  if (!st && found != -1) st = IODUP;
  if (!st) st = reserve_nodes(fd, nodes_needed(kd, fe.elements));
  if (!st) {
    st = add_elt(fd, kd.depth - 1, fe.cur_off, key.data());
    int lev = kd.nodes[0].height;
    while (!st && lev > 0) {
      const std::size_t L = static_cast<std::size_t>(lev);
      if (kd.c_elt[L] != kd.nodes[L].num_used - 1) break;
      const int pe = kd.c_elt[L - 1];
      if (pe < 0 || pe >= kd.nodes[L - 1].num_used) break;
      std::memcpy(key_at(kd, kd.nodes[L - 1], pe), key.data(), static_cast<std::size_t>(kd.key_length));
      st = writeidx(fd, lev - 1);
      --lev;
    }
    release_nodes(fd);
  }
  if (st)
    diag_note("%s[%d] add_key(%s) end(%s)", fe.index_name.c_str(), fe.cur_key,
              dump_key(fd, key.data()).c_str(), status_name(st));
  return st;
}

io_status add_elt(int fd, int lev, std::int32_t pointer, const std::uint8_t* key_in) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  const int n = fe.elements;
  const std::size_t L = static_cast<std::size_t>(lev);
  node_buffer& nb = kd.nodes[L];
  const int pos = kd.c_elt[L];
  if (pos < 0 || pos > n || pos > nb.num_used)
    fatal_error("\r\nDIAG: add_elt(c_elt[%d]=%d) [0..%d]\r\n", lev, pos, n);
  if (nb.num_used == n) return add_node(fd, lev, pointer, key_in);
  key_copy key(key_in, kd.key_length);
  const std::size_t stride = static_cast<std::size_t>(kd.stride);
  const std::size_t tail = static_cast<std::size_t>(nb.num_used - pos);
  std::memmove(slot_at(kd, nb, pos + 1), slot_at(kd, nb, pos), tail * stride);
  set_ptr(kd, nb, pos, pointer);
  std::memcpy(key_at(kd, nb, pos), key.data(), static_cast<std::size_t>(kd.key_length));
  ++nb.num_used;
  return writeidx(fd, lev);
}

namespace {

// A run of element slots held aside during a split.
struct part {
  std::vector<std::uint8_t> slots;
  int count = 0;
};

part take_part(key_desc& kd, node_buffer& nb, int from, int count) {
  part p;
  p.slots.assign(slot_at(kd, nb, from), slot_at(kd, nb, from) + static_cast<std::size_t>(count) * static_cast<std::size_t>(kd.stride));
  p.count = count;
  return p;
}

// Leaves the buffer holding exactly the parts given, in order, the other slots cleared.
void fill(key_desc& kd, node_buffer& nb, std::initializer_list<const part*> parts) {
  clear_node(nb);
  int at = 0;
  for (const part* p : parts) {
    std::copy(p->slots.begin(), p->slots.end(), slot_at(kd, nb, at));
    at += p->count;
  }
  nb.num_used = static_cast<std::int16_t>(at);
}

// Writes a node holding only the given part at its place, past the levels (the level that
// held it holds another node now). A failed write is the operation's failure (io_error).
io_status write_part(int fd, std::int32_t off, std::int16_t height, const part& p) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  node_buffer nb;
  nb.img.assign(static_cast<std::size_t>(node_bytes(fe.elements, kd.key_length)), 0);
  nb.height = height;
  fill(kd, nb, {&p});
  if (io_status st = write_in_place(fd, off, disk_image(fd, nb)))
    if (!fe.io_error) fe.io_error = st;
  return IOGOOD;
}

}  // namespace

io_status add_node(int fd, int lev, std::int32_t pointer, const std::uint8_t* key_in) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  const int n = fe.elements;
  {
    node_buffer& nb = kd.nodes[static_cast<std::size_t>(lev)];
    if (nb.num_used != n)
      fatal_error("\r\nDIAG: add_node(num_used[%d]=%d) [0..%d] split unneeded\r\n", lev, nb.num_used, n);
    if (kd.c_elt[static_cast<std::size_t>(lev)] > n)
      fatal_error("\r\nDIAG: add_node(c_elt[%d]=%d) node marked unused\r\n", lev,
                  kd.c_elt[static_cast<std::size_t>(lev)]);
  }
  key_copy nk(key_in, kd.key_length);
  const bool dups = kd.dups == 1;
  if (lev == 0) {
    if (io_status st = resize(fd, kd, kd.depth + 1)) return st;
    lev = 1;
  }
  const std::size_t L = static_cast<std::size_t>(lev);
  enum { undecided, far_left, far_right, inside } state = undecided;
  for (int l = lev; l >= 0; --l) {
    const std::size_t U = static_cast<std::size_t>(l);
    if (kd.c_elt[U] < 0) {
      diag_note("DIAG: add_node(c_elt[%d]=%d): level not loaded", l, kd.c_elt[U]);
      return IOERROR;
    }
    node_buffer& nl = kd.nodes[U];
    if (kd.c_elt[U] == 0 && state != far_right) {
      state = far_left;
      continue;
    }
    if (kd.c_elt[U] + 1 < nl.num_used || state == far_left) {
      state = inside;
      break;
    }
    if (keycmp(fd, nk.data(), key_at(kd, nl, nl.num_used - 1), dups) > 0) {
      state = far_right;
      continue;
    }
    state = inside;
    break;
  }
  node_buffer& nb = kd.nodes[L];
  if (state == far_right || state == far_left) {
    // The full node stays as it is; the new key opens a node of its own beside it.
    if (io_status st = flush_level(fd, lev)) return st;
    part whole = take_part(kd, nb, 0, n);
    const std::int32_t full_off = kd.node_off[L];
    const std::int16_t full_elt = kd.c_elt[L];
    clear_node(nb);
    kd.node_off[L] = -1;
    kd.dirty[L] = 0;
    kd.c_elt[L] = 0;
    if (io_status st = add_elt(fd, lev, pointer, nk.data())) {
      // No place for the new node: the level holds the full node again.
      fill(kd, nb, {&whole});
      kd.node_off[L] = full_off;
      kd.c_elt[L] = full_elt;
      return st;
    }
    const std::int32_t new_off = kd.node_off[L];
    if (state == far_right) ++kd.c_elt[L - 1];
    return add_elt(fd, lev - 1, new_off, nk.data());
  }
  const int p = kd.c_elt[L];
  int left = n - n / 2, right = n / 2;
  if (p < left && left > right) {
    --left;
    ++right;
  }
  const bool new_left = p < left || (p == left && left < right);
  const std::int32_t old_off = kd.node_off[L];
  const std::int16_t split_height = nb.height;
  part lp = take_part(kd, nb, 0, left);
  part rp = take_part(kd, nb, left, right);
  // The part that leaves the full node is written to its new node and entered in the parent
  // before the full node is cut down, so that a stop between two of these writes leaves every
  // entry reachable (some of them twice) and none lost.
  auto back_to_full = [&](io_status st) {
    fill(kd, nb, {&lp, &rp});
    kd.node_off[L] = old_off;
    kd.dirty[L] = 0;
    kd.c_elt[L] = static_cast<std::int16_t>(p);
    return st;
  };
  if (new_left) {
    // The left part and the new element go to a new node, entered in the parent before the
    // old node; then the old node keeps the right part at its place.
    fill(kd, nb, {&lp});
    kd.node_off[L] = -1;
    kd.dirty[L] = 0;
    kd.c_elt[L] = static_cast<std::int16_t>(p);
    if (io_status st = add_elt(fd, lev, pointer, nk.data())) return back_to_full(st);
    const std::int32_t new_off = kd.node_off[L];
    std::vector<std::uint8_t> last(key_at(kd, nb, nb.num_used - 1), key_at(kd, nb, nb.num_used - 1) + kd.key_length);
    if (io_status st = add_elt(fd, lev - 1, new_off, last.data())) return st;
    return write_part(fd, old_off, split_height, rp);
  }
  // The left part goes to a new node, written now and entered in the parent before the old
  // node; the right part and the new element stay at the old place.
  fill(kd, nb, {&lp});
  kd.node_off[L] = -1;
  kd.dirty[L] = 0;
  if (io_status st = writeidx(fd, lev)) return back_to_full(st);
  const std::int32_t new_off = kd.node_off[L];
  std::vector<std::uint8_t> last(key_at(kd, nb, left - 1), key_at(kd, nb, left - 1) + kd.key_length);
  if (io_status st = add_elt(fd, lev - 1, new_off, last.data())) return st;
  lev = kd.nodes[0].height - split_height;
  const std::size_t M = static_cast<std::size_t>(lev);
  node_buffer& ob = kd.nodes[M];
  fill(kd, ob, {&rp});
  kd.node_off[M] = old_off;
  kd.dirty[M] = 0;
  ++kd.c_elt[M - 1];
  kd.c_elt[M] = static_cast<std::int16_t>(p - left);
  return add_elt(fd, lev, pointer, nk.data());
}

io_status del_key(int fd) {
  key_desc& kd = K(fd);
  if (kd.has_cur) {
    std::int32_t found = -1;
    if (io_status st = find_entry(fd, kd.cur_key.data(), true, found)) return st;
    if (found == -1) return IONOKEY;
  }
  return del_elt(fd, kd.depth - 1);
}

io_status del_elt(int fd, int lev) {
  key_desc& kd = K(fd);
  const std::size_t L = static_cast<std::size_t>(lev);
  node_buffer& nb = kd.nodes[L];
  if (nb.num_used <= 0) fatal_error("\r\nDIAG: del_elt(num_used[%d]=%d)\r\n", lev, nb.num_used);
  if (lev > 0 && nb.num_used == 1) return del_node(fd, lev);
  if (lev == 0 && nb.height > 0 && nb.num_used == 1) {
    // The root's last child went away: the tree is empty again, an empty root leaf.
    const std::int32_t root_off = kd.node_off[0];
    const bool had = kd.has_cur;
    std::vector<std::uint8_t> cur = std::move(kd.cur_key);
    makenodes(fd, kd, 1);
    kd.cur_key = std::move(cur);
    kd.has_cur = had;
    kd.node_off[0] = root_off;
    kd.c_elt[0] = 0;
    return writeidx(fd, 0);
  }
  const int pos = kd.c_elt[L];
  if (pos < 0 || pos >= nb.num_used) fatal_error("\r\nDIAG: del_elt(c_elt[%d]=%d)\r\n", lev, pos);
  const std::size_t tail = static_cast<std::size_t>(nb.num_used - pos - 1);
  std::memmove(slot_at(kd, nb, pos), slot_at(kd, nb, pos + 1), tail * static_cast<std::size_t>(kd.stride));
  --nb.num_used;
  std::memset(slot_at(kd, nb, nb.num_used), 0, static_cast<std::size_t>(kd.stride));
  if (io_status st = writeidx(fd, lev)) return st;
  if (pos > 0) kd.c_elt[L] = static_cast<std::int16_t>(pos - 1);
  int l = lev;
  while (l > 0 && kd.c_elt[static_cast<std::size_t>(l)] == kd.nodes[static_cast<std::size_t>(l)].num_used - 1) {
    const std::size_t U = static_cast<std::size_t>(l);
    const int pe = kd.c_elt[U - 1];
    if (pe < 0 || pe >= kd.nodes[U - 1].num_used) break;
    std::memcpy(key_at(kd, kd.nodes[U - 1], pe), key_at(kd, kd.nodes[U], kd.c_elt[U]),
                static_cast<std::size_t>(kd.key_length));
    --l;
    if (io_status st = writeidx(fd, l)) return st;
  }
  if (l != 0) return IOGOOD;
  while (kd.nodes[0].height > 0 && kd.nodes[0].num_used == 1) {
    std::int32_t found = -1;
    if (io_status st = first_entry(fd, found)) return st;
    if (found == -1) return IOERROR;
    if (io_status st = resize(fd, kd, kd.nodes[0].height)) return st;
  }
  return IOGOOD;
}

io_status del_node(int fd, int lev) {
  key_desc& kd = K(fd);
  if (lev < 0) fatal_error("\r\nDIAG: del_node(lev=%d)\r\n", lev);
  if (lev == 0) return IOGOOD;
  const std::size_t L = static_cast<std::size_t>(lev);
  const std::int32_t off = kd.node_off[L];
  node_buffer& nb = kd.nodes[L];
  clear_node(nb);
  nb.height = -211;
  nb.num_used = -212;
  kd.c_elt[L] = -213;
  kd.node_off[L] = -1;
  kd.dirty[L] = 0;
  // The parent lets go of the node before it goes on the free-node chain, so that a stop in
  // between leaves it unused, never in a tree and on the chain at once.
  io_status st = del_elt(fd, lev - 1);
  if (!st && !F(fd).io_error) st = free_node(fd, off);
  return st;
}

std::string dump_key(int fd, const std::uint8_t* key) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  std::string s;
  char tmp[128];
  if (fe.cur_key == S(fd).key_count) {
    int cap = get_i16({key, 2}, 0);
    std::snprintf(tmp, sizeof tmp, "m[%d(%d)=>%ld]", cap, cap, static_cast<long>(get_i32({key + 2, 4}, 0)));
    s = tmp;
  } else {
    if (kd.dups == 0 || kd.dups == 1)
      std::snprintf(tmp, sizeof tmp, "<%c=%d:%d>", kd.dups ? 'D' : 'U', fe.cur_key, kd.seg_count);
    else
      std::snprintf(tmp, sizeof tmp, "<%d=%d:%d>", kd.dups, fe.cur_key, kd.seg_count);
    s = tmp;
    for (int i = 0; i < kd.seg_count; ++i) {
      const segment& sg = kd.seg[static_cast<std::size_t>(i)];
      const std::uint8_t* p = key + sg.place;
      if (i) s += ":";
      switch (sg.type) {
        case FT_TEXT:
        case FT_TEXT5:
          if (sg.length <= 70) std::snprintf(tmp, sizeof tmp, "s[%.*s]", sg.length, reinterpret_cast<const char*>(p));
          else std::snprintf(tmp, sizeof tmp, "s[%.70s...]", reinterpret_cast<const char*>(p));
          break;
        case FT_INT16:
        case FT_INT32:
        case FT_INT:
          std::snprintf(tmp, sizeof tmp, "i[%ld]", sg.length == 2 ? static_cast<long>(load<std::int16_t>(p)) : static_cast<long>(load<std::int32_t>(p)));
          break;
        case FT_REAL4:
          std::snprintf(tmp, sizeof tmp, "f[%lg]", static_cast<double>(load<float>(p)));
          break;
        case FT_REAL8:
          std::snprintf(tmp, sizeof tmp, "f[%lg]", load<double>(p));
          break;
        default:
          std::snprintf(tmp, sizeof tmp, "?%d?", sg.type);
      }
      s += tmp;
    }
    if (kd.dups == 1) {
      std::snprintf(tmp, sizeof tmp, ":<%ld>", static_cast<long>(load<std::int32_t>(key + kd.seg[5].place)));
      s += tmp;
    }
  }
  // A note holds at most 80 characters of a key.
  if (s.size() > 80) s.resize(80);
  return s;
}

}  // namespace qv::db::detail
