// The one-line editor: a field of max_len cells from the cursor over a NUL-terminated text
// in the image. Typed characters are inserted while the text is shorter than the field and
// overwrite once it is full; Left, Right, Del and Backspace edit; Enter and Esc end.
#include <string>

#include "tw/windows.h"

namespace qv::tw {

namespace {

std::string get_text(const TwData& d, std::uint16_t at, int max_len) {
  return d.memory().read_string(d.linear(at), static_cast<std::size_t>(max_len) + 1);
}
void put_text(const TwData& d, std::uint16_t at, const std::string& s) { d.memory().write_asciiz(d.linear(at), s); }

// Removes the character at the index (nothing at the NUL).
void delete_char(std::string& s, std::size_t index) {
  if (index < s.size()) s.erase(index, 1);
}
void insert_char(std::string& s, std::size_t index, char c) { s.insert(index, 1, c); }

}  // namespace

int win_input(pc::Machine& m, const TwData& d, std::uint16_t text, int max_len, std::uint8_t attr, int index) {
  d.set(at::insert_flag, std::uint8_t{0xFF});
  const int row = crsr_row(d), col = crsr_col(d);
  const std::uint8_t normal = d.get(at::normal_attr);
  auto show = [&](const std::string& s) {
    win_set_crsr(m, d, row, col);
    win_writes(m, d, s, attr);
    win_write(m, d, ' ', normal);  // over a character a deletion left behind
    highlight(m, d, attr, row, col, max_len);
  };
  std::string s = get_text(d, text, max_len);
  show(s);
  for (;;) {
    win_set_crsr(m, d, row, col + index);
    const std::uint16_t key = read_key(m, d);
    const std::uint8_t scan = static_cast<std::uint8_t>(key >> 8);
    const char ch = static_cast<char>(key & 0xFF);
    const auto i = static_cast<std::size_t>(index);
    if (ch == 0 && scan == 0x4B) {
      if (index > 0) --index;
    } else if (ch == 0 && scan == 0x4D) {
      if (i < s.size()) ++index;
    } else if (ch == 0 && scan == 0x53) {
      delete_char(s, i);
      put_text(d, text, s);
      show(s);
    } else if (ch == '\b') {
      if (index > 0) {
        delete_char(s, static_cast<std::size_t>(--index));
        put_text(d, text, s);
        show(s);
      }
    } else if (ch == '\x1B' || ch == '\r') {
      highlight(m, d, normal, row, col, max_len);
      return ch == '\r' ? 0 : 1;
    } else if (static_cast<std::uint8_t>(ch) >= 0x20 && static_cast<std::uint8_t>(ch) <= 0x7F && index < max_len) {
      if (static_cast<int>(s.size()) < max_len) {
        insert_char(s, i, ch);
        ++index;
        put_text(d, text, s);
        show(s);
      } else {
        s[i] = ch;
        put_text(d, text, s);
        win_write(m, d, ch, attr);
        ++index;
      }
    }
  }
}

}  // namespace qv::tw
