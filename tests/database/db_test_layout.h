// The small record layout of the database tests (no GoogleTest here: the fuzz target uses it).
#pragma once

#include <array>
#include <string>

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

}  // namespace qv::db::testing
