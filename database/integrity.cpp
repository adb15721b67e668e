// The debug integrity walk over one open file and the walk of its deleted-record chain (see
// check_integrity and walk_deleted_chain in database.h).
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "database/engine.h"

namespace qv::db {

using namespace detail;

namespace {

// The current key is fe.cur_key, which the caller sets before each walk or free_chain call: it
// labels the problems and picks the set in records. A finding is appended to problems and the walk
// goes on wherever it still can, so one damaged node does not hide the rest.
struct walker {
  int fd;
  file_entry& fe;
  std::vector<std::string>& problems;
  // Shared by the trees of all keys, so a node that two trees reach is reported as reached twice.
  std::set<std::int32_t> tree_nodes;  // of every key
  std::vector<std::set<std::int32_t>> records;  // data offsets per program key

  void problem(const char* fmt, long a = 0, long b = 0, long c = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    problems.push_back(std::string("key ") + std::to_string(fe.cur_key) + ": " + buf);
  }

  // The node at an offset as the engine sees it: the copy in memory when a level holds it.
  bool load(std::int32_t off, node_buffer& out) {
    key_desc& kd = K(fd);
    for (int l = 0; l < kd.depth; ++l) {
      const std::size_t L = static_cast<std::size_t>(l);
      // A negative c_elt means the level's copy does not count, even if its offset matches.
      if (kd.c_elt[L] >= 0 && kd.node_off[L] == off) {
        out = kd.nodes[L];
        return true;
      }
    }
    const int n = fe.elements, size = node_bytes(n, kd.key_length);
    std::vector<std::uint8_t> b(static_cast<std::size_t>(size));
    if (off <= 0 || fe.index->read_at(off, b.data(), b.size()) != size) {
      problem("node at %ld cannot be read", off);
      return false;
    }
    // Height and element count are the first two 16-bit fields of the image; they are decoded
    // before the buffer is moved away.
    out.height = get_i16(b, 0);
    out.num_used = get_i16(b, 2);
    out.img = std::move(b);
    return true;
  }

  // Walks the subtree at off; puts its greatest key into `greatest` (when it has one).
  void walk(std::int32_t off, int height, bool is_root, std::vector<std::uint8_t>& greatest, bool& any) {
    key_desc& kd = K(fd);
    // Stays false when the node is repeated, unreadable, badly counted or empty, which tells the
    // parent that there is no key to compare.
    any = false;
    // Marking the node before reading it also bounds the recursion: if damaged pointers form a
    // ring, the second visit returns here.
    if (!tree_nodes.insert(off).second) {
      problem("node at %ld is reached twice", off);
      return;
    }
    node_buffer nb;
    if (!load(off, nb)) return;
    // A root is walked with height -1, which accepts any height; below it each level must be one
    // lower, so a root of height 2 needs children of 1 and leaves of 0.
    if (height >= 0 && nb.height != height) problem("node at %ld has height %ld, expected %ld", off, nb.height, height);
    // The count bounds every key_at and ptr_of below, so a bad one ends the visit.
    if (nb.num_used < 0 || nb.num_used > fe.elements) {
      problem("node at %ld holds %ld elements", off, nb.num_used);
      return;
    }
    if (nb.num_used == 0 && !(is_root && nb.height == 0)) problem("node at %ld is empty", off);
    const bool dups = kd.dups == 1;
    for (int i = 1; i < nb.num_used; ++i) {
      // Elements must rise strictly. Equal neighbours are wrong even with dups set, because such
      // entries also carry the data offset of their record.
      const int order = keycmp(fd, key_at(kd, nb, i - 1), key_at(kd, nb, i), dups);
      if (order == 0) problem("node at %ld: element %ld equals element %ld", off, i, i - 1);
      else if (order > 0) problem("node at %ld: element %ld below element %ld", off, i, i - 1);
    }
    for (int i = 0; i < nb.num_used; ++i) {
      const std::int32_t p = ptr_of(kd, nb, i);
      if (nb.height > 0) {
        std::vector<std::uint8_t> g;
        bool got = false;
        if (!valid_node_offset(fd, p)) {
          problem("node at %ld: child %ld out of range", off, p);
          continue;
        }
        walk(p, nb.height - 1, false, g, got);
        // An element repeats the greatest key of its child: a child holding 10, 20 and 30 needs 30
        // here.
        if (got && keycmp(fd, g.data(), key_at(kd, nb, i), dups) != 0)
          problem("node at %ld: element %ld is not the greatest key of its child", off, i);
      } else if (fe.cur_key < S(fd).key_count) {
        // Keys numbered from key_count up have no set in records, so their leaf entries are not
        // compared with the data.
        check_leaf_entry(off, p, key_at(kd, nb, i));
      }
    }
    if (nb.num_used > 0) {
      greatest.assign(key_at(kd, nb, nb.num_used - 1), key_at(kd, nb, nb.num_used - 1) + kd.key_length);
      any = true;
    }
  }

  void check_leaf_entry(std::int32_t node, std::int32_t p, const std::uint8_t* key) {
    key_desc& kd = K(fd);
    if (!valid_data_offset(fd, p)) {
      problem("leaf at %ld points at data offset %ld out of range", node, p);
      return;
    }
    // A repeated offset is reported but its record is still compared, since this entry's key may
    // be wrong as well.
    if (!records[static_cast<std::size_t>(fe.cur_key)].insert(p).second)
      problem("data offset %ld is entered twice", p);
    std::vector<std::uint8_t> rec(static_cast<std::size_t>(fe.stored_length));
    if (fe.data->read_at(p, rec.data(), rec.size()) != fe.stored_length) {
      problem("record at %ld cannot be read", p);
      return;
    }
    for (int s = 0; s < kd.seg_count; ++s) {
      const segment& sg = kd.seg[static_cast<std::size_t>(s)];
      if (sg.type == FT_REAL8 && real_fix_active(fe)) continue;
      if (std::memcmp(rec.data() + sg.stored_offset, key + sg.place, static_cast<std::size_t>(sg.length)) != 0)
        problem("record at %ld does not hold the key of its entry (segment %ld)", p, s);
    }
    // With dups at 1, seg[5] places four bytes in the key that hold the record's data offset; they
    // must agree with the leaf pointer.
    if (kd.dups == 1 && get_i32({key + kd.seg[5].place, 4}, 0) != p)
      problem("entry of record %ld carries data offset %ld", p, get_i32({key + kd.seg[5].place, 4}, 0));
  }

  // Follows the current key's free nodes until the link -1. It needs tree_nodes complete for all
  // keys, as a free node may lie in another key's tree.
  void free_chain() {
    key_desc& kd = K(fd);
    std::int32_t head = -1;
    if (read_i32(fe.index.get(), kd.free_head_place, head, IOIDXREAD)) {
      problem("free-node head cannot be read");
      return;
    }
    std::set<std::int32_t> seen;
    for (std::int32_t at = head; at != -1;) {
      if (!valid_node_offset(fd, at)) {
        problem("free node %ld out of range", at);
        return;
      }
      if (tree_nodes.count(at)) problem("free node %ld is in a tree", at);
      if (!seen.insert(at).second) {
        problem("free-node chain loops at %ld", at);
        return;
      }
      // A free node starts with the offset of the next one, which replaces at.
      if (read_i32(fe.index.get(), at, at, IOIDXREAD)) {
        problem("free node link cannot be read");
        return;
      }
    }
  }
};

}  // namespace

// Only a failure sets ended. A chain that runs 300, 100, 300 gives places 300 and 100, the end
// loops and stop_at 300.
deleted_chain walk_deleted_chain(int fd) {
  deleted_chain chain;
  if (g.open_count < 0 || fd < 0 || fd >= kMaxFiles || !F(fd).index || !F(fd).data) {
    chain.ended = deleted_chain::end::head_unreadable;
    return chain;
  }
  file_entry& fe = F(fd);
  std::int32_t at = -1;
  std::set<std::int32_t> seen;
  if (read_i32(fe.index.get(), fe.chain_place, at, IOIDXREAD)) {
    chain.ended = deleted_chain::end::head_unreadable;
    return chain;
  }
  while (at != -1) {
    // Noted before the checks and before the read replaces at, so that a failure names the record
    // where the walk stopped.
    chain.stop_at = at;
    if (!valid_data_offset(fd, at)) {
      chain.ended = deleted_chain::end::out_of_range;
      return chain;
    }
    if (!seen.insert(at).second) {
      chain.ended = deleted_chain::end::loops;
      return chain;
    }
    chain.places.push_back(at);
    if (read_i32(fe.data.get(), at, at, IOIDXREAD)) {
      chain.ended = deleted_chain::end::link_unreadable;
      return chain;
    }
  }
  chain.stop_at = -1;
  return chain;
}

std::vector<std::string> check_integrity(int fd) {
  std::vector<std::string> problems;
  if (g.open_count < 0 || fd < 0 || fd >= kMaxFiles || !F(fd).index) {
    problems.push_back("file not open");
    return problems;
  }
  file_entry& fe = F(fd);
  // Both this and g.partial are changed for the walk and put back before the return.
  const std::int16_t saved = fe.cur_key;
  const bool partial = g.partial;
  g.partial = false;
  walker w{fd, fe, problems, {}, {}};
  w.records.resize(static_cast<std::size_t>(S(fd).key_count));
  for (std::size_t k = 0; k < fe.keys.size(); ++k) {
    fe.cur_key = static_cast<std::int16_t>(k);
    key_desc& kd = fe.keys[k];
    std::int32_t root_on_disk = 0;
    // A failed read is reported in the same words as a root that differs.
    if (read_i32(fe.index.get(), kd.root_place, root_on_disk, IOIDXREAD) || root_on_disk != kd.node_off[0])
      w.problem("root field %ld differs from the root %ld", root_on_disk, kd.node_off[0]);
    std::vector<std::uint8_t> greatest;
    bool any = false;
    w.walk(kd.node_off[0], -1, true, greatest, any);
  }
  // A second pass, because inside the first loop free_chain would miss the nodes of trees not yet
  // walked.
  for (std::size_t k = 0; k < fe.keys.size(); ++k) {
    fe.cur_key = static_cast<std::int16_t>(k);
    w.free_chain();
  }
  fe.cur_key = saved;
  // If each key matches key 0, all keys agree. The sets ignore order and repeats; check_leaf_entry
  // has already reported the repeats.
  for (std::size_t k = 1; k < w.records.size(); ++k)
    if (w.records[k] != w.records[0])
      problems.push_back("key " + std::to_string(k) + " does not index the same records as key 0");
  const deleted_chain chain = walk_deleted_chain(fd);
  for (std::int32_t at : chain.places)
    if (!w.records.empty() && w.records[0].count(at))
      problems.push_back("deleted record " + std::to_string(at) + " is still in a key");
  const std::string stop = std::to_string(chain.stop_at);
  switch (chain.ended) {
    case deleted_chain::end::whole: break;
    case deleted_chain::end::head_unreadable: problems.push_back("deleted-chain head cannot be read"); break;
    case deleted_chain::end::out_of_range: problems.push_back("deleted record " + stop + " out of range"); break;
    case deleted_chain::end::loops: problems.push_back("deleted chain loops at " + stop); break;
    case deleted_chain::end::link_unreadable: problems.push_back("deleted-chain link cannot be read"); break;
  }
  g.partial = partial;
  return problems;
}

}  // namespace qv::db
