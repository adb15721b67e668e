/*
 * Draws the program's message, question and status boxes and reads the keys that answer them. The
 * question functions go through message_box, which opens a centred two-line box, waits for a key
 * and removes the box before returning. The default answer is shared state in two parts, the
 * letter in yes_no_line and the key list in extra_yes_keys, and the two have to agree. status_line
 * and title_line instead leave their window open and hand it to the caller.
 */
#include "records/message_boxes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/kit/kit_screen.h"
#include "screenkit/kit_calls.h"

namespace qv::records {

using screenkit::must_define_window;
using screenkit::must_show_window;

// The second entry points at the array below, so a changed default letter shows through it.
const char* const box_second_lines[2] = {"Press any key ...", yes_no_line};
// Index 7 is the default letter, which message_box rewrites before each question.
char yes_no_line[9] = "(Y/N)? N";
// A list ended by 0 of further keys that mean yes; null when there are none.
const kit::key_code* extra_yes_keys = nullptr;
const char* const table_plurals[3] = {"Stores", "Filelists", "Activities"};

namespace {

constexpr const char* module = "err_mess";
// With the 4 columns added for the frame and margins, the widest box takes 80 columns.
constexpr std::size_t widest_text = 76;
constexpr kit::key_code enter_only[] = {kit::kc_enter, 0};

// `line` is the caller's own line number, so the kit calls are given the place that asked for the
// box.
kit::window* open_box(int row, int col, int rows, int cols, int line) {
  kit::window* w = must_define_window(row, col, rows, cols, box_attr, kit::border_style(3), line, module);
  kit::win_set_shadow(w, 0, 0x17, 6);
  must_show_window(w, line, module);
  return w;
}

void close_box(kit::window* w) {
  kit::win_hide(w);
  kit::win_remove(w);
}

// Writes a line centred over the inner width, in the window's attribute.
void centre(kit::window* w, int row, std::string_view line, int inner) {
  // With an inner width of 17, the 8 characters of "(Y/N)? N" start at column (17 - 8) / 2 + 1 =
  // 5.
  const int col = (inner - static_cast<int>(line.size())) / 2 + 1;
  kit::win_put_text_at(w, row, col, line);
}

// A box in the middle of the screen with two centred lines: `first` cut to the widest text, then
// `second`. The inner width is the first line's, at least `min_inner`; it is handed back in `inner`.
kit::window* open_two_line_box(std::string_view first, std::string_view second, int min_inner, int line,
                               int& inner) {
  const std::string_view shown = first.substr(0, std::min(first.size(), widest_text));
  inner = std::max(static_cast<int>(shown.size()), min_inner);
  kit::window* w = open_box(-1, -1, 4, inner + 4, line);
  centre(w, 0, shown, inner);
  centre(w, 1, second, inner);
  return w;
}

}  // namespace

int yes_no_key() {
  for (;;) {
    const kit::key_code k = kit::key_wait();
    // Tested before the No keys, because Enter means no unless this list claims it.
    if (extra_yes_keys)
      for (const kit::key_code* p = extra_yes_keys; *p != 0; ++p)
        if (*p == k) return 1;
    if (k == kit::kc_enter || k == kit::kc_esc || k == 'N' || k == 'n') return 0;
    if (k == 'Y' || k == 'y') return 1;
  }
}

// Mode 0 returns the key pressed, modes 1 and 2 return 1 for yes and 0 for no. Mode 2 changes just
// the letter shown; Enter answers yes only while extra_yes_keys holds it, as ask_default_yes
// arranges.
int message_box(std::string_view text, int mode) {
  if (mode == 1 || mode == 2) yes_no_line[7] = mode == 1 ? 'N' : 'Y';
  const std::string_view second = (mode == 1 || mode == 2) ? std::string_view(yes_no_line) : box_second_lines[0];
  int inner = 0;
  kit::window* w = open_two_line_box(text, second, 17, __LINE__, inner);
  const int result = mode == 0 ? kit::key_wait() : yes_no_key();
  close_box(w);
  return result;
}

int show_message(std::string_view text) { return message_box(text, 0); }
int ask_default_no(std::string_view text) { return message_box(text, 1); }

int ask_default_yes(std::string_view text) {
  extra_yes_keys = enter_only;
  const int answer = message_box(text, 2);
  // Left set, the list would make Enter answer yes in a later ask_default_no.
  extra_yes_keys = nullptr;
  return answer;
}

// Returns the inner width of the box, not a key: 25 for "Stores", 26 for "Activities". Table
// numbers outside 0 to 2 take the nearest name.
int no_more_records(int table) {
  const std::string first = std::string("No more ") + table_plurals[std::clamp(table, 0, 2)] + " on file";
  const std::string_view second = "Press <Enter> to continue";
  int inner = 0;
  kit::window* w = open_two_line_box(first, second, static_cast<int>(second.size()), __LINE__, inner);
  while (kit::key_wait() != kit::kc_enter) {
  }
  close_box(w);
  return inner;
}

// Spreads the text with blanks, "POLL" as "P O L L", so at most 38 of its characters fit in the 76
// columns.
kit::window* status_line(int row, int col, std::string_view text) {
  std::string spaced;
  const std::size_t n = std::min<std::size_t>(text.size(), 39);
  for (std::size_t i = 0; i < n; ++i) {
    spaced.push_back(text[i]);
    if (i + 1 < text.size()) spaced.push_back(' ');
  }
  if (spaced.size() > widest_text) spaced.resize(widest_text);
  kit::window* w = open_box(row, col, 3, static_cast<int>(spaced.size()) + 4, __LINE__);
  kit::win_put_text_attr(w, 0, 1, spaced, box_attr);
  return w;
}

kit::window* title_line(int col, double version) {
  kit::window* w = must_define_window(0, 0, 1, kit::screen_columns(), 0x02, nullptr, __LINE__, module);
  must_show_window(w, __LINE__, module);
  char number[32];
  std::snprintf(number, sizeof number, "%.1f", version);
  kit::win_put_text_at(w, 0, col, std::string("Quorvane ") + number);
  return w;
}

}  // namespace qv::records
