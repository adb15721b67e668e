// Text areas: lines of text kept in the record buffer, each line_width characters and its
// terminating zero, edited in place and scrolled so that the cursor stays in the part shown.
#include <algorithm>
#include <cstring>

#include "platform/kit/field_value.h"
#include "platform/kit/kit_state.h"

namespace qv::kit {

namespace {

// Characters before the line's zero; the last byte of a line is always its end.
int line_length(std::span<const std::uint8_t> l) {
  // Stopping one byte short of the end makes a full line with no zero in its text come out as
  // line_width characters, and an empty span as 0.
  int n = 0;
  while (n + 1 < static_cast<int>(l.size()) && l[static_cast<std::size_t>(n)] != 0) ++n;
  return n;
}

void keep_in_view(item& ta) {
  ta.ta_line = std::clamp(ta.ta_line, 0, ta.text_lines - 1);
  ta.ta_col = std::clamp(ta.ta_col, 0, ta.line_width - 1);
  if (ta.ta_line < ta.ta_top) ta.ta_top = ta.ta_line;
  if (ta.ta_line >= ta.ta_top + ta.rows) ta.ta_top = ta.ta_line - ta.rows + 1;
  if (ta.ta_col < ta.ta_left) ta.ta_left = ta.ta_col;
  if (ta.ta_col >= ta.ta_left + ta.cols) ta.ta_left = ta.ta_col - ta.cols + 1;
}

}  // namespace

std::span<std::uint8_t> textarea_line(item& ta, int line) {
  std::span<std::uint8_t> p = place_of(ta, 0);
  const std::size_t size = static_cast<std::size_t>(ta.line_width) + 1;
  if (line < 0 || line >= ta.text_lines || p.size() < (static_cast<std::size_t>(line) + 1) * size) return {};
  return p.subspan(static_cast<std::size_t>(line) * size, size);
}

std::string textarea_text(item& ta) {
  std::string out;
  // The length up to the last line with text. Blank lines between text stay, those at the end go:
  // "ab", "", "c", "" gives "ab\n\nc".
  std::size_t kept = 0;
  for (int l = 0; l < ta.text_lines; ++l) {
    std::span<std::uint8_t> bytes = textarea_line(ta, l);
    const std::string s = rtrim({reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(line_length(bytes))});
    if (l > 0) out.push_back('\n');
    out += s;
    if (!s.empty()) kept = out.size();
  }
  out.resize(kept);
  return out;
}

bool textarea_key(form& f, item& ta, key_code key) {
  std::span<std::uint8_t> l = textarea_line(ta, ta.ta_line);
  if (l.empty()) return false;
  const int len = line_length(l);
  const int last = ta.line_width - 1;
  auto at = [&](int i) -> std::uint8_t& { return l[static_cast<std::size_t>(i)]; };
  if (key == kc_up && ta.ta_line > 0) {
    --ta.ta_line;
  } else if (key == kc_down && ta.ta_line < ta.text_lines - 1) {
    ++ta.ta_line;
  } else if (key == kc_enter && ta.ta_line < ta.text_lines - 1) {
    ++ta.ta_line;
    ta.ta_col = 0;
  } else if (key == kc_left && ta.ta_col > 0) {
    --ta.ta_col;
  } else if (key == kc_right && ta.ta_col < last) {
    ++ta.ta_col;
  } else if (key == kc_home) {
    ta.ta_col = 0;
  } else if (key == kc_end) {
    // On a full line the cursor stops on the last character, as it has no column after it.
    ta.ta_col = std::min(len, last);
  } else if ((key == kc_backspace && ta.ta_col > 0) || key == kc_del) {
    if (key == kc_backspace) --ta.ta_col;
    // Beyond the text there is nothing to delete and the form is not marked changed. In "abcd"
    // with the cursor on 1, two characters move left and the zero goes to 3, leaving "acd".
    if (ta.ta_col < len) {
      std::memmove(&at(ta.ta_col), &at(ta.ta_col + 1), static_cast<std::size_t>(len - ta.ta_col - 1));
      at(len - 1) = 0;
      f.kit_flags |= kf_changed;
    }
  } else if (key >= 32 && key < 256) {
    // Typing replaces the character under the cursor. After "ab", an x at column 5 first fills 2
    // to 4 with spaces, since a zero left there would end the line early; the new zero goes to 6.
    for (int i = len; i < ta.ta_col; ++i) at(i) = ' ';
    at(ta.ta_col) = static_cast<std::uint8_t>(key);
    if (ta.ta_col >= len) at(ta.ta_col + 1) = 0;  // whatever lay after the old end stays hidden
    if (ta.ta_col < last) ++ta.ta_col;
    f.kit_flags |= kf_changed;
  } else {
    return false;
  }
  keep_in_view(ta);
  reveal_current(f);
  redraw(f);
  return true;
}

}  // namespace qv::kit
