// The five hot-key sets: the scan codes of the pop-up key and the record key, each pressed
// with Ctrl and left Shift, and their names as the help screen shows them.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "tw/tw_data.h"

namespace qv::tw {

struct HotKeySet {
  std::uint8_t popup_key_code, macro_key_code;
  std::string_view popup_name, macro_name;
};
inline constexpr HotKeySet key_sets[] = {
    {0x44, 0x43, "F10", "F9 "}, {0x3C, 0x3B, "F2 ", "F1 "}, {0x03, 0x02, "2  ", "1  "},
    {0x11, 0x10, "W  ", "Q  "}, {0x2D, 0x2C, "X  ", "Z  "},
};
inline constexpr int hot_key_sets = static_cast<int>(std::size(key_sets));

// Makes set n (0-4) the copy's hot keys.
inline void choose_hot_key_set(const TwData& d, int n) {
  d.set(at::hot_key_set, static_cast<std::uint8_t>(n));
  d.set(at::hot_key_popup, key_sets[n].popup_key_code);
  d.set(at::hot_key_macro, key_sets[n].macro_key_code);
}

}  // namespace qv::tw
