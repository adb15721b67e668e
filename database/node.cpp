// Index nodes: loading one into a level, writing a changed node, the free-node chains, the
// places an insertion reserves, and the per-level buffers of a key.
//
// Every change of a node is written before the routine that made it returns, so that an
// operation that reports success has handed all it changed to the operating system, and a
// program that dies without CLOSE loses nothing it was told was done. A node in a tree is
// changed in pieces whose order keeps every entry it holds findable while the pieces land
// (write_in_place), since a program may die between two of them. A node that needs a
// place takes the head of its key's free-node chain, else a place its insertion reserved,
// else the end of the file; an insertion reserves the places of every node it may make before
// it changes anything (reserve_nodes), so that a full disk stops it before it starts.
#include <algorithm>
#include <cstring>

#include "database/engine.h"

namespace qv::db::detail {

namespace {

[[noreturn]] void corrupt(int fd, int lev, int elt) {
  file_entry& fe = F(fd);
  diag_note("%s%s%sreadidx(%s[%d]): lev=%d,elt=%d", "DIAG: ", "table index is corrupt",
            "\n\nRECORD THE FOLLOWING INFORMATION VERBATIM\n\n", fe.index_name.c_str(),
            fe.cur_key, lev, elt);
  fatal_error("\r\nProgram terminated due to internal NOR-BASE error\r\n");
}

// Applies the real word-order rule to the eight-byte real segments of one key image.
void fix_key_reals(int fd, key_desc& kd, std::uint8_t* key, bool writing) {
  for (int s = 0; s < kd.seg_count; ++s)
    if (kd.seg[static_cast<std::size_t>(s)].type == FT_REAL8 &&
        kd.seg[static_cast<std::size_t>(s)].length == 8)
      fix_real_order(fd, writing ? -1 : F(fd).cur_key, writing ? -1 : s,
                     key + kd.seg[static_cast<std::size_t>(s)].place);
}

bool has_reals(key_desc& kd) {
  for (int s = 0; s < kd.seg_count; ++s)
    if (kd.seg[static_cast<std::size_t>(s)].type == FT_REAL8) return true;
  return false;
}

}  // namespace

const std::uint8_t* disk_image(int fd, node_buffer& nb) {
  key_desc& kd = K(fd);
  put_i16({nb.img.data(), 4}, 0, nb.height);
  put_i16({nb.img.data(), 4}, 2, nb.num_used);
  if (!has_reals(kd) || !real_fix_active(F(fd))) return nb.img.data();
  // Eight-byte reals go to disk in the file's word order: convert a copy.
  grow(g.transfer, nb.img.size());
  std::memcpy(g.transfer.data(), nb.img.data(), nb.img.size());
  std::uint8_t* b = g.transfer.data();
  for (int i = 0; i < nb.num_used; ++i)
    fix_key_reals(fd, kd, b + 4 + static_cast<std::size_t>(i) * static_cast<std::size_t>(kd.stride) + 4, true);
  return b;
}

bool valid_node_offset(int fd, std::int64_t offset) {
  file_entry& fe = F(fd);
  if (offset <= 0) return false;
  std::int64_t size = fe.index->size();
  return size >= 0 && offset + node_bytes(fe.elements, K(fd).key_length) <= size;
}

void clear_node(node_buffer& nb) {
  nb.num_used = 0;
  std::fill(nb.img.begin(), nb.img.end(), 0);
}

void makenodes(int fd, key_desc& kd, int levels) {
  const int n = F(fd).elements;
  const std::size_t lv = static_cast<std::size_t>(levels);
  if (lv * static_cast<std::size_t>(node_bytes(n, kd.key_length)) > alloc_limit()) out_of_memory();
  kd.depth = static_cast<std::int16_t>(levels);
  kd.has_cur = false;
  kd.c_elt.assign(lv, -1);
  kd.dirty.assign(lv, 0);
  kd.node_off.assign(lv, -1);
  kd.nodes.clear();
  kd.nodes.resize(lv);
  for (std::size_t i = 0; i < lv; ++i) {
    node_buffer& nb = kd.nodes[i];
    nb.img.assign(static_cast<std::size_t>(node_bytes(n, kd.key_length)), 0);
    nb.height = static_cast<std::int16_t>(levels - static_cast<int>(i) - 1);
    nb.num_used = 0;
  }
}

io_status readidx(int fd, int lev, int elt) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  const int n = fe.elements;
  const int root_h = kd.nodes[0].height;
  if (lev < 0 || lev > root_h || lev >= kd.depth ||
      (lev > 0 && (elt < 0 || elt >= kd.nodes[static_cast<std::size_t>(lev) - 1].num_used)))
    corrupt(fd, lev, elt);
  const std::size_t L = static_cast<std::size_t>(lev);
  const std::int32_t off = lev == 0 ? kd.node_off[0] : ptr_of(kd, kd.nodes[L - 1], elt);
  if (off <= 0) fatal_error("\r\nDIAG: readidx(offset=%ld)\r\n", static_cast<long>(off));
  if (kd.c_elt[L] >= 0) {
    if (lev == 0) return IOGOOD;
    if (kd.c_elt[L - 1] == elt && kd.node_off[L] == off) return IOGOOD;
    // The node there goes back to disk before another takes its place; if that fails the
    // level keeps it (still changed) and the failure is the result.
    if (io_status st = flush_level(fd, lev)) return st;
  }
  const int size = node_bytes(n, kd.key_length);
  node_buffer& nb = kd.nodes[L];
  std::uint8_t* b = nb.img.data();
  auto unload = [&](io_status st) {
    kd.c_elt[L] = -1;
    kd.node_off[L] = -1;
    kd.dirty[L] = 0;
    return st;
  };
  // Read straight into the level: what was there is on disk (flushed above) or unchanged.
  if (fe.index->read_at(off, b, static_cast<std::size_t>(size)) != size) return unload(IOIDXREAD);
  const int h = get_i16({b, 4}, 0), used = get_i16({b, 4}, 2);
  const int want_h = lev == 0 ? h : kd.nodes[L - 1].height - 1;
  bool ok = h == want_h && h >= 0 && h < kMaxLevels && used >= (lev > 0 ? 1 : 0) && used <= n;
  if (ok && used > 0) {
    // Every pointer in range: a child above 0, a data offset not negative (a child beyond the
    // end of the file fails when it is read). The lowest pointer tells.
    std::int32_t lowest = INT32_MAX;
    const std::uint8_t* p = b + 4;
    const std::size_t stride = static_cast<std::size_t>(kd.stride);
    for (int i = 0; i < used; ++i, p += stride) {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      lowest = std::min(lowest, v);
    }
    ok = h > 0 ? lowest > 0 : lowest >= 0;
  }
  if (!ok) {
    diag_note("DIAG: readidx(%s[%d]): damaged node at %ld (height %d, used %d)",
              fe.index_name.c_str(), fe.cur_key, static_cast<long>(off), h, used);
    return unload(IOIDXREAD);
  }
  kd.node_off[L] = off;
  nb.height = static_cast<std::int16_t>(h);
  nb.num_used = static_cast<std::int16_t>(used);
  // Unused slots are zero, also when a foreign file left something there.
  std::memset(slot_at(kd, nb, used), 0, static_cast<std::size_t>(n - used) * static_cast<std::size_t>(kd.stride));
  if (has_reals(kd) && real_fix_active(fe))
    for (int i = 0; i < used; ++i) fix_key_reals(fd, kd, key_at(kd, nb, i), false);
  if (lev > 0) kd.c_elt[L - 1] = static_cast<std::int16_t>(elt);
  kd.c_elt[L] = static_cast<std::int16_t>(n + 1);
  kd.dirty[L] = 0;
  return IOGOOD;
}

namespace {

// The first byte at which two images of n bytes differ, or -1.
std::ptrdiff_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (std::memcmp(a + i, b + i, 8) != 0) break;
  for (; i < n; ++i)
    if (a[i] != b[i]) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// The last byte at which two images of n bytes differ, or -1.
std::ptrdiff_t last_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = n;
  for (; i >= 8; i -= 8)
    if (std::memcmp(a + i - 8, b + i - 8, 8) != 0) break;
  while (i-- > 0)
    if (a[i] != b[i]) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

}  // namespace

io_status write_in_place(int fd, std::int32_t off, const std::uint8_t* now) {
  file_entry& fe = F(fd);
  const key_desc& kd = K(fd);
  File* f = fe.index.get();
  const std::size_t size = static_cast<std::size_t>(node_bytes(fe.elements, kd.key_length));
  const std::size_t stride = static_cast<std::size_t>(kd.stride);
  grow(g.on_disk, size);
  std::uint8_t* was = g.on_disk.data();
  if (read_exact(f, off, was, size, IOIDXREAD)) return write_exact(f, off, now, size, IOIDXWRITE);
  const std::ptrdiff_t first = first_difference(was, now, size);
  if (first < 0) return IOGOOD;
  const std::ptrdiff_t last = last_difference(was, now, size);
  const int u = get_i16({was, 4}, 2), v = get_i16({now, 4}, 2);
  const bool head = first < 4, height = get_i16({was, 4}, 0) != get_i16({now, 4}, 0);
  auto slot_of = [&](std::ptrdiff_t byte) { return byte < 4 ? 0 : static_cast<int>((static_cast<std::size_t>(byte) - 4) / stride); };
  int lo = slot_of(first);
  const int hi = last < 4 ? -1 : slot_of(last);
  auto put = [&](std::size_t from, std::size_t n) { return write_exact(f, off + static_cast<std::int64_t>(from), now + from, n, IOIDXWRITE); };
  auto slots = [&](int a, int b, bool descending) -> io_status {  // slots a..b, one after the other
    if (a > b) return IOGOOD;
    const std::size_t from = 4 + static_cast<std::size_t>(a) * stride, n = static_cast<std::size_t>(b - a + 1) * stride;
    return f->write_units(off + static_cast<std::int64_t>(from), now + from, n, stride, descending) ==
                   static_cast<std::int64_t>(n)
               ? IOGOOD
               : IOIDXWRITE;
  };
  auto up = [&](int a, int b) { return slots(a, b, false); };
  auto down = [&](int a, int b) { return slots(a, b, true); };
  if (!head) return up(lo, hi);
  // A new height (the root grown or shrunk by a level) gives slot 0 a child of another height:
  // head and slot 0 go in one piece.
  const std::size_t head_bytes = height ? 4 + stride : 4;
  if (height) lo = std::max(lo, 1);
  io_status st = IOGOOD;
  if (v > u) {
    // More entries: first the slots only the new count shows, then the count, then the slots
    // below the old count from the last down, each copy leaving its entry where it was too.
    if (!st) st = up(std::max(lo, u), hi);
    if (!st) st = put(0, head_bytes);
    if (!st) st = down(lo, std::min(hi, u - 1));
  } else {
    // Fewer entries (or as many): the slots below the new count from the first up, each copy
    // leaving its entry also where it was, then the count, then what lies past it.
    if (!st) st = up(lo, std::min(hi, v - 1));
    if (!st) st = put(0, head_bytes);
    if (!st) st = up(std::max(lo, v), hi);
  }
  return st;
}

io_status writeidx(int fd, int lev) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  if (lev < 0 || lev >= kd.depth)
    fatal_error("\r\nDIAG: writeidx(lev=%d) [0..%d]\r\n", lev, kd.depth);
  const std::size_t L = static_cast<std::size_t>(lev);
  const int n = fe.elements;
  const int size = node_bytes(n, kd.key_length);
  std::int64_t appended_at = -1;
  bool placed = false;
  if (kd.node_off[L] == -1) {
    placed = true;
    std::int32_t o = -1;
    if (io_status st = alloc_node(fd, o)) return st;
    if (o == -1 && fe.reserve_at >= 0 && fe.reserve_at + size <= fe.reserve_end) {
      o = static_cast<std::int32_t>(fe.reserve_at);
      fe.reserve_at += size;
    }
    if (o == -1) {
      appended_at = fe.index->size();
      if (appended_at < 0 || appended_at + size > INT32_MAX) return IOIDXSEEK;
      o = static_cast<std::int32_t>(appended_at);
    }
    kd.node_off[L] = o;
  }
  // A node that has just got its place is not yet referred to: it is written whole. One that
  // is in a tree already is changed in place, in the order that keeps its entries.
  const std::uint8_t* b = disk_image(fd, kd.nodes[L]);
  const bool fresh = appended_at >= 0 || placed;
  if (io_status st = fresh ? write_exact(fe.index.get(), kd.node_off[L], b, static_cast<std::size_t>(size), IOIDXWRITE)
                           : write_in_place(fd, kd.node_off[L], b)) {
    if (appended_at >= 0) {
      // A node that did not reach the file whole is cut off again and gets no place: nothing
      // refers to it and it never goes on the free-node chain. The level holds no node then.
      fe.index->truncate(appended_at);
      kd.node_off[L] = -1;
      kd.c_elt[L] = -1;
      kd.dirty[L] = 0;
      return st;
    }
    // The change stands in memory and the level stays dirty, so that the next write of it
    // tries again; the operation under way reports the failure when it ends (io_error).
    kd.dirty[L] = 1;
    if (!fe.io_error) fe.io_error = st;
    return IOGOOD;
  }
  kd.dirty[L] = 0;
  if (kd.c_elt[L] < 0) kd.c_elt[L] = static_cast<std::int16_t>(n + 1);
  return IOGOOD;
}

io_status flush_level(int fd, int lev) {
  key_desc& kd = K(fd);
  const std::size_t L = static_cast<std::size_t>(lev);
  if (kd.c_elt[L] < 0 || !kd.dirty[L]) return IOGOOD;
  if (io_status st = writeidx(fd, lev)) return st;
  return kd.dirty[L] ? IOIDXWRITE : IOGOOD;
}

io_status flush_index(int fd) {
  file_entry& fe = F(fd);
  if (fe.keys.empty()) return IOGOOD;
  const std::int16_t saved = fe.cur_key;
  io_status first = IOGOOD;
  for (std::size_t k = 0; k < fe.keys.size(); ++k) {
    fe.cur_key = static_cast<std::int16_t>(k);
    key_desc& kd = fe.keys[k];
    for (int lev = kd.depth - 1; lev >= 0; --lev) {
      io_status st = flush_level(fd, lev);
      if (st) {
        if (!first) first = st;
        break;
      }
      kd.c_elt[static_cast<std::size_t>(lev)] = -1;
    }
  }
  fe.cur_key = saved;
  return first;
}

io_status reserve_nodes(int fd, int count) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  fe.reserve_at = fe.reserve_end = -1;
  if (count <= 0) return IOGOOD;
  // The free nodes are read as alloc_node will take them; a damaged chain stops the insertion.
  std::int32_t at = -1;
  if (io_status st = read_i32(fe.index.get(), kd.free_head_place, at, IOIDXREAD)) return st;
  for (; count > 0 && at != -1; --count) {
    if (!valid_node_offset(fd, at)) {
      diag_note("DIAG: reserve_nodes(%s[%d]): free node %ld out of range", fe.index_name.c_str(),
                fe.cur_key, static_cast<long>(at));
      return IOIDXREAD;
    }
    if (io_status st = read_i32(fe.index.get(), at, at, IOIDXREAD)) return st;
  }
  if (count == 0) return IOGOOD;
  const std::int64_t end = fe.index->size();
  const std::int64_t bytes = static_cast<std::int64_t>(count) * node_bytes(fe.elements, kd.key_length);
  if (end < 0 || end + bytes > INT32_MAX) return IOIDXSEEK;
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(bytes), 0);
  if (io_status st = write_exact(fe.index.get(), end, zeros.data(), zeros.size(), IOIDXWRITE)) {
    fe.index->truncate(end);  // whatever part of it was written
    return st;
  }
  fe.reserve_at = end;
  fe.reserve_end = end + bytes;
  return IOGOOD;
}

void release_nodes(int fd) {
  file_entry& fe = F(fd);
  if (fe.reserve_at >= 0 && fe.reserve_at < fe.reserve_end && fe.index->size() == fe.reserve_end)
    fe.index->truncate(fe.reserve_at);
  fe.reserve_at = fe.reserve_end = -1;
}

io_status alloc_node(int fd, std::int32_t& offset) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  offset = -1;
  std::int32_t head = 0, next = 0;
  if (io_status st = read_i32(fe.index.get(), kd.free_head_place, head, IOIDXREAD)) return st;
  if (head == -1) return IOGOOD;
  if (!valid_node_offset(fd, head)) {
    diag_note("DIAG: alloc_node(%s[%d]): free node %ld out of range", fe.index_name.c_str(),
              fe.cur_key, static_cast<long>(head));
    return IOIDXREAD;
  }
  if (io_status st = read_i32(fe.index.get(), head, next, IOIDXREAD)) return st;
  if (next != -1 && !valid_node_offset(fd, next)) {
    diag_note("DIAG: alloc_node(%s[%d]): free link %ld out of range", fe.index_name.c_str(),
              fe.cur_key, static_cast<long>(next));
    return IOIDXREAD;
  }
  if (io_status st = write_i32(fe.index.get(), kd.free_head_place, next, IOIDXWRITE)) return st;
  offset = head;
  return IOGOOD;
}

io_status free_node(int fd, std::int32_t offset) {
  file_entry& fe = F(fd);
  key_desc& kd = K(fd);
  std::int32_t head = 0;
  if (io_status st = read_i32(fe.index.get(), kd.free_head_place, head, IOIDXREAD)) return st;
  if (io_status st = write_i32(fe.index.get(), offset, head, IOIDXWRITE)) return st;
  return write_i32(fe.index.get(), kd.free_head_place, offset, IOIDXWRITE);
}

namespace {

struct level_copy {
  std::int16_t c_elt;
  char dirty;
  std::int32_t off;
  node_buffer node;
};

std::vector<level_copy> take_levels(key_desc& kd) {
  std::vector<level_copy> v;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kd.depth); ++i)
    v.push_back({kd.c_elt[i], kd.dirty[i], kd.node_off[i], std::move(kd.nodes[i])});
  return v;
}

void put_level(key_desc& kd, std::size_t i, level_copy& c) {
  kd.c_elt[i] = c.c_elt;
  kd.dirty[i] = c.dirty;
  kd.node_off[i] = c.off;
  kd.nodes[i] = std::move(c.node);
}

}  // namespace

void size_at_open(int fd, key_desc& kd, int levels) {
  std::vector<level_copy> old = take_levels(kd);
  makenodes(fd, kd, levels);
  put_level(kd, 0, old[0]);
}

io_status resize(int fd, key_desc& kd, int levels) {
  const int d = kd.depth;
  if (levels != d + 1 && levels != d - 1)
    fatal_error("\r\nDIAG: resize(from=%d, to=%d)\r\n", d, levels);
  if (levels > kMaxLevels) {
    diag_note("DIAG: resize(from=%d, to=%d): too deep", d, levels);
    return IOERROR;
  }
  bool had = kd.has_cur;
  std::vector<std::uint8_t> cur = std::move(kd.cur_key);
  std::vector<level_copy> old = take_levels(kd);
  makenodes(fd, kd, levels);
  io_status st = IOGOOD;
  if (levels == d + 1) {
    // The root keeps its place in the file; its elements move to a new node below it.
    for (int i = 0; i < d; ++i) put_level(kd, static_cast<std::size_t>(i) + 1, old[static_cast<std::size_t>(i)]);
    kd.node_off[0] = kd.node_off[1];
    kd.dirty[0] = 0;
    kd.node_off[1] = -1;
    kd.dirty[1] = 0;
    const std::int16_t root_elt = kd.c_elt[1];
    st = writeidx(fd, 1);
    if (st) {
      // No place for the new node: the tree stays as it was, the root as it is in the file.
      for (int i = 0; i < d; ++i) {
        const std::size_t I = static_cast<std::size_t>(i) + 1;
        old[static_cast<std::size_t>(i)] = {kd.c_elt[I], kd.dirty[I], kd.node_off[I], std::move(kd.nodes[I])};
      }
      old[0].c_elt = root_elt;
      old[0].off = kd.node_off[0];
      old[0].dirty = 0;
      makenodes(fd, kd, d);
      for (int i = 0; i < d; ++i) put_level(kd, static_cast<std::size_t>(i), old[static_cast<std::size_t>(i)]);
    } else {
      node_buffer& root = kd.nodes[0];
      root.height = static_cast<std::int16_t>(levels - 1);
      clear_node(root);
      kd.c_elt[0] = 0;
      node_buffer& child = kd.nodes[1];
      st = add_elt(fd, 0, kd.node_off[1], key_at(kd, child, child.num_used - 1));
    }
  } else {
    // The single child moves into the root's place; its old node is freed once the root no
    // longer leads to it.
    std::int32_t root_off = old[0].off;
    std::int32_t child_off = old[1].off;
    for (int i = 0; i + 1 < d; ++i) put_level(kd, static_cast<std::size_t>(i), old[static_cast<std::size_t>(i) + 1]);
    kd.node_off[0] = root_off;
    kd.dirty[0] = 0;
    st = writeidx(fd, 0);
    if (!st && !kd.dirty[0]) st = free_node(fd, child_off);
  }
  kd.cur_key = std::move(cur);
  kd.has_cur = had;
  return st;
}

}  // namespace qv::db::detail
