// Nodes and the tree: every change in the file at once, the split kinds, free-node reuse, the
// greatest-key rule, typed compares, and the integrity walk finding damage.
#include <gtest/gtest.h>

#include <random>

#include "database/engine.h"
#include "tests/database/db_test_util.h"

namespace qv::db::testing {
namespace {

using detail::F;

class Nodes : public DbTest {
 protected:
  int slot = -1;
  void SetUp() override {
    DbTest::SetUp();
    slot = open_items(34);
    ASSERT_GE(slot, 0);
  }
  void add(int n, int group = 0) {
    char id[9];
    std::snprintf(id, sizeof id, "K%05d", n);
    item a(id, group);
    ASSERT_EQ(add_rec(slot, a.span()), 0) << id;
  }
  detail::key_desc& key(int k) { return F(slot).keys[static_cast<std::size_t>(k)]; }
  // The used count of the node at an offset as it is on disk.
  int used_on_disk(std::int32_t off) {
    auto b = slurp(tmp_ / "ITEMS.IDX");
    return get_i16(b, static_cast<std::size_t>(off) + 2);
  }
};

// Every change of a node is in the file when the operation returns: the node of every loaded
// level reads back from the file as the engine holds it.
TEST_F(Nodes, EveryChangeIsInTheFileAtOnce) {
  auto on_disk = [&] {
    auto b = slurp(tmp_ / "ITEMS.IDX");
    for (int k = 0; k < 2; ++k) {
      auto& kd = key(k);
      detail::F(slot).cur_key = static_cast<std::int16_t>(k);
      for (int l = 0; l < kd.depth; ++l) {
        auto& nb = kd.nodes[static_cast<std::size_t>(l)];
        if (kd.c_elt[static_cast<std::size_t>(l)] < 0) continue;
        const std::uint8_t* img = detail::disk_image(slot, nb);
        const std::size_t at = static_cast<std::size_t>(kd.node_off[static_cast<std::size_t>(l)]);
        if (at + nb.img.size() > b.size() || !std::equal(img, img + nb.img.size(), b.begin() + static_cast<std::ptrdiff_t>(at)))
          return false;
      }
    }
    detail::F(slot).cur_key = 0;
    return true;
  };
  std::vector<int> ids(300);
  for (int i = 0; i < 300; ++i) ids[static_cast<std::size_t>(i)] = i;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(2));
  for (int i = 0; i < 300; ++i) {
    add(ids[static_cast<std::size_t>(i)], i % 9);
    ASSERT_TRUE(on_disk()) << "after add " << i;
    if (i % 3 == 2) {
      item f;
      ASSERT_EQ(select_key(slot, 1, 0, 0), 0);
      ASSERT_EQ(first_rec(slot, f.span()), 0);
      ASSERT_EQ(delete_rec(slot, f.span()), 0);
      ASSERT_TRUE(on_disk()) << "after delete " << i;
    }
  }
  EXPECT_EQ(slurp(tmp_ / "ITEMS.DAT").size() % item::kLength, 0u);
}

TEST_F(Nodes, AscendingKeysFillLeavesAndSplitFarRight) {
  for (int i = 0; i < 51; ++i) add(i);
  auto& kd = key(0);
  ASSERT_EQ(kd.nodes[0].height, 1);
  ASSERT_EQ(kd.nodes[0].num_used, 2);
  EXPECT_EQ(get_text({detail::key_at(kd, kd.nodes[0], 0), 8}, 0, 8), "K00049");
  EXPECT_EQ(get_text({detail::key_at(kd, kd.nodes[0], 1), 8}, 0, 8), "K00050");
  EXPECT_TRUE(check_integrity(slot).empty());
  // The root keeps its place in the file; the header still names it.
  auto b = slurp(tmp_ / "ITEMS.IDX");
  EXPECT_EQ(get_i32(b, static_cast<std::size_t>(kd.root_place)), kd.node_off[0]);
  ASSERT_EQ(close_file(slot), 0);
  slot = open_items();
  item r;
  ASSERT_EQ(last_rec(slot, r.span()), 0);
  EXPECT_EQ(r.id(), "K00050");
}

TEST_F(Nodes, DescendingKeysSplitFarLeft) {
  for (int i = 60; i >= 0; --i) add(i);
  auto& kd = key(0);
  ASSERT_EQ(kd.nodes[0].height, 1);
  ASSERT_EQ(kd.nodes[0].num_used, 2);
  EXPECT_TRUE(check_integrity(slot).empty());
}

TEST_F(Nodes, InsertIntoAFullLeafSplitsInside) {
  for (int i = 0; i < 100; i += 2) add(i);  // 50 keys, one full leaf
  add(21);                                  // insertion point 11: the left part takes it
  auto& kd = key(0);
  ASSERT_EQ(kd.nodes[0].num_used, 2);
  EXPECT_TRUE(check_integrity(slot).empty());
  ASSERT_EQ(select_key(slot, 1, 1, 0), 0);
  item f("K00021", 0);
  ASSERT_EQ(find_rec(slot, f.span()), 0);
  const int leaf_used = kd.nodes[1].num_used;
  EXPECT_EQ(leaf_used, 26);
  add(77);
  EXPECT_TRUE(check_integrity(slot).empty());
}

TEST_F(Nodes, OddNodeSizeSplitsTwoPlusNewAndThree) {
  ASSERT_EQ(close_file(slot), 0);
  set_new_file_elements(5);
  slot = open_items(34);
  for (int i : {0, 2, 4, 6, 8}) add(i);
  add(1);  // insertion point 1
  auto& kd = key(0);
  ASSERT_EQ(kd.nodes[0].num_used, 2);
  // The left node holds K0, K1, K2 and the right K4, K6, K8.
  EXPECT_EQ(get_text({detail::key_at(kd, kd.nodes[0], 0), 8}, 0, 8), "K00002");
  EXPECT_TRUE(check_integrity(slot).empty());
}

TEST_F(Nodes, DeletingShrinksTheTreeAndReusesNodes) {
  for (int i = 0; i < 120; ++i) add(i);
  ASSERT_EQ(key(0).nodes[0].height, 1);
  const std::int32_t root = key(0).node_off[0];
  item f;
  ASSERT_EQ(select_key(slot, 1, 0, 0), 0);
  for (int i = 0; i < 120; ++i) {
    ASSERT_EQ(first_rec(slot, f.span()), 0);
    ASSERT_EQ(delete_rec(slot, f.span()), 0);
    ASSERT_TRUE(check_integrity(slot).empty()) << i;
  }
  EXPECT_EQ(key(0).nodes[0].height, 0);
  EXPECT_EQ(key(0).node_off[0], root);
  const auto size = fs::file_size(tmp_ / "ITEMS.IDX");
  for (int i = 0; i < 120; ++i) add(i);
  EXPECT_EQ(fs::file_size(tmp_ / "ITEMS.IDX"), size) << "freed nodes are reused";
  EXPECT_TRUE(check_integrity(slot).empty());
}

TEST_F(Nodes, FreeChainIsLastInFirstOut) {
  for (int i = 0; i < 200; ++i) add(i);
  ASSERT_EQ(close_file(slot), 0);
  slot = open_items();
  detail::F(slot).cur_key = 0;
  auto b = slurp(tmp_ / "ITEMS.IDX");
  const std::int32_t a = static_cast<std::int32_t>(b.size()) - 2000, c = static_cast<std::int32_t>(b.size()) - 700;
  ASSERT_EQ(detail::free_node(slot, a), 0);
  ASSERT_EQ(detail::free_node(slot, c), 0);
  b = slurp(tmp_ / "ITEMS.IDX");
  EXPECT_EQ(get_i32(b, static_cast<std::size_t>(key(0).free_head_place)), c);
  EXPECT_EQ(get_i32(b, static_cast<std::size_t>(c)), a);
  std::int32_t got = 0;
  ASSERT_EQ(detail::alloc_node(slot, got), 0);
  EXPECT_EQ(got, c);
  ASSERT_EQ(detail::alloc_node(slot, got), 0);
  EXPECT_EQ(got, a);
  ASSERT_EQ(detail::alloc_node(slot, got), 0);
  EXPECT_EQ(got, -1);
  abandon_all();
}

TEST_F(Nodes, DuplicatesSortByDataOffset) {
  add(5, 7);
  add(3, 7);
  add(9, -1);
  add(1, 1);
  ASSERT_EQ(select_key(slot, 2, 0, 0), 0);
  item r;
  std::vector<std::string> got;
  for (io_status st = first_rec(slot, r.span()); st == 0; st = next_rec(slot, r.span())) got.push_back(r.id());
  EXPECT_EQ(got, (std::vector<std::string>{"K00009", "K00001", "K00005", "K00003"}));
  item same("K00005", 7);
  ASSERT_EQ(select_key(slot, 1, 0, 0), 0);
  EXPECT_EQ(add_rec(slot, same.span()), IODUP);
}

TEST_F(Nodes, TextComparesUnsignedBytes) {
  item hi(std::string("\xC8", 1) + "X", 0), lo("zz", 0);
  ASSERT_EQ(add_rec(slot, hi.span()), 0);
  ASSERT_EQ(add_rec(slot, lo.span()), 0);
  item r;
  ASSERT_EQ(first_rec(slot, r.span()), 0);
  EXPECT_EQ(r.id(), "zz");
}

// Text keys of every length from 1 to 20 bytes order as their bytes do, unsigned, whichever
// byte is the first to differ.
TEST_F(Nodes, TextKeysOfEveryLengthCompareAsUnsignedBytes) {
  std::mt19937 rng(5);
  for (std::int16_t len = 1; len <= 20; ++len) {
    std::array<field_definition, 2> fields{{{"T", FT_TEXT, len, 0, {0, 0}}, {nullptr, 0, 0, 0, {0, 0}}}};
    std::array<key_definition, 2> keys{{{1, 0, {0}, {len}, {0}}, {-1, 0, {0}, {0}, {0}}}};
    const int s = open_file(base("T" + std::to_string(len)).c_str(), len, keys.data(), fields.data(), 33, 1);
    ASSERT_GE(s, 0);
    for (int i = 0; i < 2000; ++i) {
      std::vector<std::uint8_t> a(static_cast<std::size_t>(len));
      for (auto& c : a) c = static_cast<std::uint8_t>(rng());
      std::vector<std::uint8_t> b = a;
      const std::size_t at = rng() % a.size();  // bytes before it stay equal
      for (std::size_t j = at; j < b.size(); ++j)
        if (rng() % 4) b[j] = static_cast<std::uint8_t>(rng());
      const int want = a < b ? -1 : (b < a ? 1 : 0);
      ASSERT_EQ(detail::keycmp(s, a.data(), b.data(), false), want) << "length " << len;
      ASSERT_EQ(detail::keycmp(s, b.data(), a.data(), false), -want) << "length " << len;
    }
    ASSERT_EQ(close_file(s), 0);
  }
}

TEST_F(Nodes, IntegrityWalkFindsDamage) {
  for (int i = 0; i < 120; ++i) add(i);
  ASSERT_TRUE(check_integrity(slot).empty());
  auto& kd = key(0);
  // Swap two keys of the root in memory: the order and the greatest-key rule break.
  std::swap_ranges(detail::key_at(kd, kd.nodes[0], 0), detail::key_at(kd, kd.nodes[0], 0) + 8,
                   detail::key_at(kd, kd.nodes[0], 1));
  EXPECT_FALSE(check_integrity(slot).empty());
  std::swap_ranges(detail::key_at(kd, kd.nodes[0], 0), detail::key_at(kd, kd.nodes[0], 0) + 8,
                   detail::key_at(kd, kd.nodes[0], 1));
  ASSERT_TRUE(check_integrity(slot).empty());
  // A free chain that runs into a tree node.
  detail::F(slot).cur_key = 0;
  ASSERT_EQ(detail::free_node(slot, detail::ptr_of(kd, kd.nodes[0], 0)), 0);
  auto p = check_integrity(slot);
  EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](const std::string& s) { return s.find("is in a tree") != std::string::npos; }))
      << (p.empty() ? "" : p.front());
  abandon_all();
}

}  // namespace
}  // namespace qv::db::testing
