// The Macros dialogs of the pop-up: saving and loading the macro table, and turning a
// keyfile into the macro of a key.
#include "tw/file_calls.h"
#include "tw/macros.h"
#include "tw/popup.h"
#include "tw/popup_texts.h"
#include "tw/resident.h"
#include "tw/windows.h"

namespace qv::tw {

namespace {

// Clears the window and asks for a file name; false after Esc.
bool ask_file(pc::Machine& m, const TwData& d, std::string_view prompt, bool create, std::string_view ext) {
  clear_window(m, d);
  update_status(m, d, text::file_help);
  win_writes(m, d, prompt, d.get(at::normal_attr));
  return input_file(m, d, create, at::filename, ext) == 0;
}

// Reads `into` whole from the open keyfile; false at its end or on an error.
bool read_whole(pc::Machine& m, const TwData& d, Area into) {
  return _fread(m, d, d.get(at::file_handle), d.far(into.at), into.size) == into.size && d.get(at::tw_error) == 0;
}

// The keyfile's key and command words into the macro being built; lapses are left out.
void copy_keyfile(pc::Machine& m, const TwData& d) {
  d.set(at::file_handle, _fopen(m, d, d.far(at::filename.at)));
  if (d.get(at::tw_error)) return;
  while (read_whole(m, d, Area{at::look_ahead_key.at, 2})) {
    const std::uint16_t w = d.get(at::look_ahead_key);
    if (w == 0xFFFF) break;
    if (w == 0xFFFE || w == 0xFFFD) {
      if (!read_whole(m, d, Area{at::dump_buffer.at, 4})) break;
      continue;
    }
    if (!write_macro_key(d, w)) break;
  }
  _fclose(m, d, d.get(at::file_handle));
}

}  // namespace

void macro_save(pc::Machine& m, const TwData& d) {
  if (!ask_file(m, d, text::table_save_msg, true, macro_ext)) return;
  write_macro_table(m, d, at::macro_block);
  if (d.get(at::tw_error)) interact_print_error(m, d);
}

void macro_load(pc::Machine& m, const TwData& d) {
  if (!ask_file(m, d, text::table_load_msg, false, macro_ext)) return;
  if (auto free_header = read_macro_table(m, d)) install_macro_table(d, d, *free_header);
  else interact_print_error(m, d);
}

void pop_key_load(pc::Machine& m, const TwData& d) {
  if (ask_file(m, d, text::key_load_msg, false, key_ext)) key_load(m, d);
}

void key_load(pc::Machine& m, const TwData& d) {
  clear_window(m, d);
  update_status(m, d, std::nullopt);
  win_writes(m, d, text::press_macro_key_msg, d.get(at::normal_attr));
  pips(m, d, 1);
  d.set(at::macro_hot_key, std::uint16_t{0});
  d.set(at::mode, Mode::GET_MACRO_KEY);
  const std::uint16_t key = capture_macro_key(m, d, Mode::POP_UP);
  const bool opened = open_macro(d, key);
  pips(m, d, 2);
  if (opened) copy_keyfile(m, d);
  clear_window(m, d);
  if (!opened) return pips(m, d, 3);
  d.set(at::record_mode, static_cast<std::uint8_t>(Mode::MACRO_RECORD));
  clean_up_macro(m, d);
}

}  // namespace qv::tw
