// The small record layout of the database tests, whole-file access, and the files the damage
// loops start from. No GoogleTest here: the libFuzzer target uses it too.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database/database.h"

namespace qv::db::testing {

// A record of 24 bytes: id char[8] (key 1, unique), group i16 (key 2, duplicates), text char[14].
struct item {
  static constexpr int kLength = 24;
  std::array<std::uint8_t, kLength> bytes{};
  item() = default;
  item(const std::string& id, int group, const std::string& text = "") {
    put_text(bytes, 0, 8, id);
    put_i16(bytes, 8, static_cast<std::int16_t>(group));
    put_text(bytes, 10, 14, text);
  }
  std::string id() const { return get_text(bytes, 0, 8); }
  int group() const { return get_i16(bytes, 8); }
  std::string text() const { return get_text(bytes, 10, 14); }
  byte_span span() { return bytes; }
};

inline std::array<field_definition, 4> item_fields() {
  return {{{"ID", FT_TEXT, 8, 0, {0, 0}},
           {"GROUP", FT_INT16, 2, 8, {0, 0}},
           {"TEXT", FT_TEXT, 14, 10, {0, 0}},
           {nullptr, 0, 0, 0, {0, 0}}}};
}

inline std::array<key_definition, 3> item_keys() {
  return {{{1, 0, {0}, {8}, {0}}, {1, 1, {8}, {2}, {1}}, {-1, 0, {0}, {0}, {0}}}};
}

inline std::vector<std::uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Fills an open, empty file of items into the sound pair that the damage loops edit: 80
// records added out of order, then 20 deleted from "K050" on, so that (with a few elements per
// node) it has several levels of nodes, deleted records and free nodes.
inline void add_damage_seed(int slot) {
  for (int i = 0; i < 80; ++i) {
    char id[9];
    std::snprintf(id, sizeof id, "K%03d", (i * 37) % 101);
    item a(id, i % 5, "x");
    add_rec(slot, a.span());
  }
  item r("K050", 0);
  for (int i = 0; i < 20 && find_rec(slot, r.span()) == 0; ++i) delete_rec(slot, r.span());
}

}  // namespace qv::db::testing
