// The pop-up's main menu and its small submenus, the Play and Record dialogs, and what every
// dialog shares: the status rows, the error row, the file-name and time entries.
#include "tw/popup.h"

#include "tw/decimal.h"
#include "tw/file_calls.h"
#include "tw/hot_keys.h"
#include "tw/messages.h"
#include "tw/popup_texts.h"
#include "tw/resident.h"
#include "tw/windows.h"

namespace qv::tw {

namespace {

// A full entry leaves 30 of the 80 bytes of `filename` for an added extension and the NUL.
constexpr int file_field = 50;  // characters of a file name in the entry
constexpr int time_field = 5;

int win_rows(const TwData& d) { return d.get(at::win_rows) & 0xFF; }
int win_cols(const TwData& d) { return d.get(at::win_cols) & 0xFF; }

// Hands over the offset of the menu's HMENU record in the image. Callers may use `item` only when
// `code` is 0; any other code means that nothing was chosen.
MenuChoice run_menu(pc::Machine& m, const TwData& d, Menu menu) { return hmenu_proc(m, d, at::hmenu(menu)); }

void do_clock(pc::Machine& m, const TwData& d) {
  update_status(m, d, text::menu_help);
  const MenuChoice c = run_menu(m, d, Menu::clock_menu);
  if (c.code != 0) return;
  // On is item 0 here, so the flag is the item number inverted: On stores 1, Off stores 0.
  d.set(at::clock_flag, std::uint8_t{c.item == 0});
  if (c.item == 1) {  // the frame again where the clock stood
    win_dn(m, d);
    win_up(m, d);
  }
}

// Time and Wait: Disable or Enable one setting.
void pop_setting(pc::Machine& m, const TwData& d, Menu menu, Field<std::uint8_t> setting) {
  const MenuChoice c = run_menu(m, d, menu);
  // Disable is item 0 and Enable item 1 in both menus, so the item number is itself the value
  // stored. Swapping the items would invert the setting.
  if (c.code == 0) d.set(setting, static_cast<std::uint8_t>(c.item));
}

void pop_hot_key(pc::Machine& m, const TwData& d) {
  const MenuChoice c = run_menu(m, d, Menu::hot_key_menu);
  // Items 0 to 4 stand in the order of the set numbers they show, so the index is passed on
  // unchanged.
  if (c.code == 0) choose_hot_key_set(d, c.item);
}

void macro_load_menu(pc::Machine& m, const TwData& d) {
  update_status(m, d, text::menu_help);
  for (;;) {
    const MenuChoice c = run_menu(m, d, Menu::load_menu);
    if (c.code != 0) return;
    if (c.item == 0) pop_key_load(m, d);
    else macro_load(m, d);
  }
}

void pop_macro(pc::Machine& m, const TwData& d) {
  for (;;) {
    const MenuChoice c = run_menu(m, d, Menu::macro_menu);
    if (c.code != 0) return;
    if (c.item == 0) return d.set(at::exit_mode, Mode::MACRO_INIT);  // the pop-up closes
    if (c.item == 1) macro_load_menu(m, d);
    else macro_save(m, d);
  }
}

// Play and Record: a keyfile name, then the job is left for the resident core.
void pop_keyfile(pc::Machine& m, const TwData& d, Mode job) {
  const bool play = job == Mode::PLAY;
  clear_window(m, d);
  update_status(m, d, text::file_help);
  win_writes(m, d, play ? text::play_file_msg : text::record_file_msg, d.get(at::normal_attr));
  // input_file starts the entry from what its destination holds, so the name of an earlier job is
  // cleared first.
  d.set_text(at::filename, "");
  // Recording tests the name by creating the file, playing by opening it. After Esc `exit_mode` is
  // still NONE, so pop_up shows the main menu again.
  if (input_file(m, d, !play, at::filename, key_ext) != 0) return;
  d.set(at::file_init_flag, std::uint8_t{0});
  d.set(at::key_timer, std::uint32_t{0});
  d.set(at::timer_direction, std::uint8_t{play ? std::uint8_t{2} : std::uint8_t{1}});
  // Only `exit_mode` is set here. pop_up copies it into `mode` after the window is down, so the
  // job is not announced while the box is still on the screen.
  d.set(at::exit_mode, job);
}

// The main menu's items, in order.
enum MainItem { item_record, item_play, item_alarms, item_clock, item_time, item_wait, item_macros, item_hot_keys, item_exit };

}  // namespace

// Dialogs end the pop-up by storing a job in `exit_mode` and returning; the test at the top of the
// loop acts on it before the menu is drawn again. For Play with a good name, pop_keyfile stores
// PLAY, and the next pass takes the window down and writes PLAY to `mode`.
void pop_up(pc::Machine& m, const TwData& d) {
  open_box(m, d, 10);
  // The field lies in the image and keeps the job of the last pop-up; without this reset the first
  // pass would start that job again.
  d.set(at::exit_mode, Mode::NONE);
  for (;;) {
    if (d.get(at::exit_mode) != Mode::NONE) {
      win_dn(m, d);
      d.set(at::mode, d.get(at::exit_mode));
      return;
    }
    update_status(m, d, text::menu_help);
    const MenuChoice c = run_menu(m, d, Menu::main_menu);
    if (c.code != 0 || c.item == item_exit) {
      win_dn(m, d);
      d.set(at::mode, Mode::NONE);
      return;
    }
    // The item numbers follow the order of `main_menu` in popup_menus.cpp. A reordering there
    // needs the same one in MainItem, as the compile-time check compares only the counts.
    switch (c.item) {
      case item_record: pop_keyfile(m, d, Mode::RECORD); break;
      case item_play: pop_keyfile(m, d, Mode::PLAY); break;
      case item_alarms: view_alarms(m, d); break;
      case item_clock: do_clock(m, d); break;
      case item_time: pop_setting(m, d, Menu::mode_menu, at::time_keys); break;
      case item_wait: pop_setting(m, d, Menu::wait_menu, at::wait_flag); break;
      case item_macros: pop_macro(m, d); break;
      case item_hot_keys: pop_hot_key(m, d); break;
      default: break;
    }
  }
}

void update_status(pc::Machine& m, const TwData& d, std::optional<std::string_view> help) {
  // The cursor is put back at the end, because callers go on from it: input_file takes its entry
  // position from the cursor after this call.
  const int row = crsr_row(d), col = crsr_col(d);
  if (help) {
    // Help lines differ in length, so the row is cleared first or the end of a longer one would
    // remain.
    win_clear_row(d, win_rows(d) - 2);
    win_set_crsr(m, d, win_rows(d) - 2, 0);
    win_writes(m, d, *help, d.get(at::normal_attr));
  }
  const int last = win_rows(d) - 1;
  const std::uint8_t attr = d.get(at::reverse_attr);
  win_clear_row(d, last);
  highlight_row(m, d, last, attr);
  win_writes(m, d, msg::signature, attr);
  // The two labels of 9 characters and two values of 3 take 24 columns, which leaves the last
  // column free. In a window of 78 columns they fill 53 to 76, clear of the 51-character
  // signature.
  win_set_crsr(m, d, last, win_cols(d) - 25);
  win_writes(m, d, text::time_key_msg, attr);
  win_writes(m, d, d.get(at::time_keys) == 1 ? text::yes_item : text::no_item, attr);
  win_writes(m, d, text::wait_key_msg, attr);
  win_writes(m, d, d.get(at::wait_flag) == 1 ? text::yes_item : text::no_item, attr);
  win_set_crsr(m, d, row, col);
}

void interact_print_error(pc::Machine& m, const TwData& d) {
  pips(m, d, 1);
  const int row = crsr_row(d), col = crsr_col(d), error_row = win_rows(d) - 3;
  win_clear_row(d, error_row);
  win_set_crsr(m, d, error_row, 0);
  win_writes(m, d, error_text(d.get(at::tw_error)), d.get(at::reverse_attr));
  win_set_crsr(m, d, row, col);
  // BIOS numbers the keystroke status call one above the matching read: 01h for 00h, 11h for 10h.
  // It reports a waiting key through a clear zero flag and leaves the key in the buffer.
  const std::uint8_t status = static_cast<std::uint8_t>(d.get(at::base_key_func) + 1);
  pc::Registers r;
  while ((r = call_old_16(m, d, status)).zero()) m.idle();
  // An Enter left waiting would go to whatever reads next, such as the name entry that input_file
  // opens again at once.
  if ((r.ax & 0xFF) == '\r') read_key(m, d);
  win_clear_row(d, error_row);
}

int input_file(pc::Machine& m, const TwData& d, bool create, Area dest, std::string_view ext) {
  update_status(m, d, text::file_help);
  std::string name = d.text(dest);
  const int row = crsr_row(d), col = crsr_col(d);
  for (;;) {
    // The field holds 50 characters: a longer name (from the command line, or with its
    // extension added) is edited from its first 50.
    d.set_text(at::filename, name.substr(0, file_field));
    // Each retry edits in the same place, wherever the last entry left the cursor.
    win_set_crsr(m, d, row, col);
    if (win_input(m, d, at::filename.at, file_field, d.get(at::reverse_attr), 0) != 0) return 1;
    name = assume_ext(d.text(at::filename), ext);
    // check_file is given no name, so the one with its extension must be in `filename` before the
    // call.
    d.set_text(at::filename, name);
    if (check_file(m, d, create)) break;
    interact_print_error(m, d);
  }
  if (dest.at != at::filename.at) d.set_text(dest, name);
  return 0;
}

int input_time(pc::Machine& m, const TwData& d, std::uint16_t& minute) {
  // A badly formed time also returns 0, so the caller tells it from a good one by `tw_error`,
  // which must not hold an older error.
  d.set(at::tw_error, std::uint16_t{0});
  update_status(m, d, text::time_help);
  d.set_text(at::alarm_time_out, format_time(minute));
  if (win_input(m, d, at::alarm_time_out.at, time_field, d.get(at::reverse_attr), 0) != 0) return 1;
  // For example, 01:30 makes the minute 90.
  if (auto t = parse_time(d.text(at::alarm_time_out))) minute = *t;
  else d.set(at::tw_error, bad_time);
  return 0;
}

}  // namespace qv::tw
