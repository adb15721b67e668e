// The alarm editor: the ten slots in a list box; Del frees a slot, Enter or Ins edits its
// time, its time-lapse flag and its keyfile in turn, Esc stepping back one field. A slot is
// armed only once its file has been accepted.
#include "tw/decimal.h"
#include "tw/file_calls.h"
#include "tw/popup.h"
#include "tw/popup_texts.h"
#include "tw/windows.h"

namespace qv::tw {

namespace {

// Where the fields of a line stand.
constexpr int time_col = 7, mode_col = 16, file_col = 22;

// Draws slot n as one line of the list, numbered from 1 while n counts from 0. A free slot gets
// its number and the bar alone, so the time and file name still stored in it stay hidden.
void disp_alarm(pc::Machine& m, const TwData& d, int n) {
  const std::uint8_t attr = d.get(at::normal_attr);
  win_writes(m, d, " " + wordtodec(static_cast<unsigned>(n + 1), 2) + "  \xB3 ", attr);
  if (d.get(TwData::alarm_active(n)) == alarm::free) return;
  // The spacing has to agree with the column constants: the prefix fills columns 0 to 6, a
  // five-character time starts at 7, the flag falls at 7 + 5 + 4 = 16 and the file name at 16 + 1
  // + 5 = 22.
  win_writes(m, d, format_time(d.get(TwData::alarm_time(n))) + "    " + (d.get(TwData::alarm_time_keys(n)) == 1 ? "T" : " ") + "     ",
             attr);
  win_writes(m, d, d.text(TwData::alarm_file(n)), attr);
}

// Space toggles the slot's time-lapse flag; 0 after Enter, 1 after Esc.
int toggle_mode(pc::Machine& m, const TwData& d, int n, int row) {
  update_status(m, d, text::mode_help);
  const auto flag = TwData::alarm_time_keys(n);
  for (;;) {
    highlight(m, d, d.get(at::reverse_attr), row, mode_col, 1);
    const std::uint16_t key = read_key(m, d);
    highlight(m, d, d.get(at::normal_attr), row, mode_col, 1);
    const char ch = static_cast<char>(key & 0xFF);
    if (ch == '\x1B' || ch == '\r') return ch == '\r' ? 0 : 1;
    if (ch == ' ') {
      // Any value but 1 counts as off, as in disp_alarm. The new flag goes straight into the slot,
      // so a later Esc does not undo it.
      const bool on = d.get(flag) != 1;
      d.set(flag, std::uint8_t{on});
      win_write(m, d, on ? 'T' : ' ', d.get(at::reverse_attr));
    }
  }
}

// Walks the fields as a small state machine that is left by Esc in the time field or by an
// accepted file. Time and flag are stored as they are passed, so backing out keeps them, while the
// slot's state is written at the very end.
void edit_alarm(pc::Machine& m, const TwData& d, int n, int row) {
  enum { time_field, mode_field, file_field } step = time_field;
  for (;;) {
    switch (step) {
      case time_field: {
        win_set_crsr(m, d, row, time_col);
        std::uint16_t minute = d.get(TwData::alarm_time(n));
        if (input_time(m, d, minute) != 0) return;
        // A rejected time leaves the slot's own time alone, since the input went into a local
        // copy. The break ends the switch with step unchanged, so the time is asked for again.
        if (d.get(at::tw_error) != 0) {
          interact_print_error(m, d);
          break;
        }
        d.set(TwData::alarm_time(n), minute);
        step = mode_field;
        break;
      }
      case mode_field:
        step = toggle_mode(m, d, n, row) == 0 ? file_field : time_field;
        break;
      case file_field:
        win_set_crsr(m, d, row, file_col);
        if (input_file(m, d, false, TwData::alarm_file(n), key_ext) != 0) {
          step = mode_field;
          break;
        }
        d.set(TwData::alarm_active(n), alarm::armed);
        return;
    }
  }
}

}  // namespace

void view_alarms(pc::Machine& m, const TwData& d) {
  clear_window(m, d);
  const std::uint8_t attr = d.get(at::normal_attr);
  win_writes(m, d, text::alarm_view_header, attr);
  std::string rule(78, '\xCD');
  rule[5] = '\xD8';
  rule[13] = rule[20] = '\xCF';
  win_writes(m, d, rule, attr);
  const std::uint16_t list = at::alarm_array;
  // Turns an offset within the list record into a word field of the resident's data.
  const auto word = [&](std::uint16_t f) { return Field<std::uint16_t>{static_cast<std::uint16_t>(list + f)}; };
  const DisplayFunc show = [&](int n) { disp_alarm(m, d, n); };
  for (;;) {
    update_status(m, d, text::alarm_help);
    d.set(word(list_rec::view_lines), static_cast<std::uint16_t>((d.get(at::win_rows) & 0xFF) - 5));
    const ListChoice c = list_proc(m, d, list, show);
    if (c.code == 1) return clear_window(m, d);
    if (c.code == 2) {
      // Freeing changes the state alone; the old time stays and is what edit_alarm offers if the
      // slot is filled again.
      d.set(TwData::alarm_active(c.line), alarm::free);
      continue;
    }
    // Converts the chosen slot to a window row, allowing for scrolling: with top_view_row 4,
    // top_line 3 and slot 5 chosen, the row is 4 + 5 - 3 = 6.
    const int row = d.get(word(list_rec::top_view_row)) + c.line - d.get(word(list_rec::top_line));
    edit_alarm(m, d, c.line, row);
  }
}

}  // namespace qv::tw
