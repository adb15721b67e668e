// The list box: `view_lines` lines of a LIST from window row `top_view_row`, the current one
// marked over `highlight_length` cells; Up and Down move it and scroll the view, Enter, Esc,
// Del and Ins end with the current line.
#include "tw/windows.h"

namespace qv::tw {

namespace {

Field<std::uint16_t> word(std::uint16_t list, std::uint16_t f) { return {static_cast<std::uint16_t>(list + f)}; }
Field<std::uint8_t> byte(std::uint16_t list, std::uint16_t f) { return {static_cast<std::uint16_t>(list + f)}; }

}  // namespace

void display_list(pc::Machine& m, const TwData& d, std::uint16_t list, const DisplayFunc& display_func) {
  const int top_view_row = d.get(word(list, list_rec::top_view_row)), view_lines = d.get(word(list, list_rec::view_lines));
  const int num_lines = d.get(word(list, list_rec::num_lines));
  for (int i = 0; i < view_lines; ++i) win_clear_row(d, top_view_row + i);
  // One limit for both keeps top_line at or below current_line after lines were removed. With
  // num_lines 0 both become FFFFh: nothing is drawn, and the next draw of a filled list brings
  // them back to its last line.
  for (auto f : {list_rec::current_line, list_rec::top_line})
    if (d.get(word(list, f)) > num_lines - 1) d.set(word(list, f), static_cast<std::uint16_t>(num_lines - 1));
  const int top_line = d.get(word(list, list_rec::top_line));
  for (int i = 0; i < view_lines && top_line + i < num_lines; ++i) {
    win_set_crsr(m, d, top_view_row + i, 0);
    display_func(top_line + i);
  }
}

// The position lives in the list record, so a later call resumes on the same line. The first
// number returned is 0 for Enter, 1 for Esc, 2 for Del and 3 for Ins.
ListChoice list_proc(pc::Machine& m, const TwData& d, std::uint16_t list, const DisplayFunc& display_func) {
  const auto current = word(list, list_rec::current_line), top = word(list, list_rec::top_line);
  for (;;) {
    display_list(m, d, list, display_func);
    // Read only after display_list, which may have lowered both.
    const int line = d.get(current), top_line = d.get(top);
    const int view_lines = d.get(word(list, list_rec::view_lines)), num_lines = d.get(word(list, list_rec::num_lines));
    const int row = d.get(word(list, list_rec::top_view_row)) + line - top_line;
    const int start = d.get(byte(list, list_rec::highlight_start)), length = d.get(byte(list, list_rec::highlight_length));
    highlight(m, d, d.get(at::reverse_attr), row, start, length);
    const std::uint16_t key = read_key(m, d);
    // Unmarks with the row used for marking, before the key changes current_line or top_line.
    highlight(m, d, d.get(at::normal_attr), row, start, length);
    const std::uint8_t scan = static_cast<std::uint8_t>(key >> 8);
    const char ch = static_cast<char>(key & 0xFF);
    if (ch == '\x1B') return {1, line};
    if (ch == '\r') return {0, line};
    // Only a key with character 0 is looked up by scan code; other characters just redraw and wait
    // again.
    if (ch != 0) continue;
    if (scan == 0x53) return {2, line};
    if (scan == 0x52) return {3, line};
    if (scan == 0x48) {
      if (line > top_line) {
        d.set(current, static_cast<std::uint16_t>(line - 1));
      } else if (top_line > 0) {
        d.set(current, static_cast<std::uint16_t>(line - 1));
        d.set(top, static_cast<std::uint16_t>(top_line - 1));
      }
    } else if (scan == 0x50) {
      if (line < top_line + view_lines - 1) {
        d.set(current, static_cast<std::uint16_t>(line + 1));
      } else if (top_line + view_lines < num_lines) {
        d.set(current, static_cast<std::uint16_t>(line + 1));
        d.set(top, static_cast<std::uint16_t>(top_line + 1));
      }
    }
  }
}

}  // namespace qv::tw
