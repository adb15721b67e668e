// Where everything of tw lies in its image. The image is one segment of code and data
// together, loaded at PSP + 10h, and every copy of the program has the same layout: a later
// run finds the installed copy and reads and writes its fields at the same offsets as in its
// own image. So every field below is simulated memory, reached only through TwData at
// segment:offset; the handlers take the segment from CS.
//
//   +0000h  the_top: a jump to the command-line part
//   +0003h  direct video and file layer data (video page and attributes, tw_error, the
//           interrupted program's vectors and DTA, the row saved under the error prompt)
//           the signature "Tapwright  Keystroke Recorder and Macro Player 1.00", NUL
//           the resident data, in the order of the program: saved vectors, flags, the job
//           fields, the ten alarm slots, the keyfile output buffer, the hot keys
//           the macro block (1024 bytes) and its chain pointers
//           my_stack (256 bytes), the stack of an activation
//           the handlers (native stubs)
//   +1CA0h  end of the resident part: with the PSP, 474 paragraphs (7584 bytes) stay
//           the pop-up code and its data, kept with -i: window state, the cells under
//           the box, a scratch block for a macro table being checked, the menus
//   +3E20h  end of the interactive part: with the PSP, 1010 paragraphs (16160 bytes)
//           the command-line part, never kept: a scratch area for its console texts
//
// An alarm slot (ALARM, 84 bytes): +0 alarm_active (0 free, 1 started in the current
// minute, 2 armed, 3 due but not yet started), +1 alarm_time (word, minute of the day),
// +3 alarm_time_keys, +4 alarm_file (80 bytes, NUL-terminated).
//
// The macro block (MACRO_HDR chain) is the macro table file's content; its format is kept
// where the macros are built.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/pc/memory.h"
#include "platform/pc/native_code.h"

namespace qv::tw {

// One value of the image: its offset; the width follows from the type.
template <class T>
struct Field {
  std::uint16_t at = 0;
};

template <class T>
constexpr std::uint16_t width_of() {
  if constexpr (std::is_same_v<T, pc::FarPtr>) return 4;
  else return sizeof(T);
}

// A stretch of bytes: a text field, a buffer, a table.
struct Area {
  std::uint16_t at = 0;
  std::uint16_t size = 0;
  constexpr std::uint16_t end() const { return static_cast<std::uint16_t>(at + size); }
};

template <class T>
constexpr std::uint16_t end_of(Field<T> f) {
  return static_cast<std::uint16_t>(f.at + width_of<T>());
}
constexpr std::uint16_t end_of(Area a) { return a.end(); }

// The state byte that drives the resident.
enum class Mode : std::uint8_t {
  NONE = 0x00,
  POP_UP = 0x01,
  RECORD = 0x02,
  PLAY = 0x03,
  ALARM_PLAY = 0x04,
  END_RECORD = 0x05,
  MACRO_INIT = 0x06,
  MACRO_RECORD = 0x07,
  MACRO_PLAY = 0x0A,
  KEYS_SAVED = 0x0C,
  CLOSE_PLAYBACK = 0x0E,
  GET_MACRO_KEY = 0x0F,
};

inline constexpr int alarm_slots = 10;
inline constexpr std::uint16_t alarm_size = 84;
namespace alarm {
inline constexpr std::uint16_t active = 0;
inline constexpr std::uint16_t time = 1;
inline constexpr std::uint16_t time_keys = 3;
inline constexpr std::uint16_t file = 4;
inline constexpr std::uint16_t file_size = 80;
inline constexpr std::uint8_t free = 0, started = 1, armed = 2, due = 3;
}  // namespace alarm

// The pop-up's menus, and its records (see the interactive part below) with their fields.
enum class Menu : std::uint8_t { main_menu, clock_menu, mode_menu, wait_menu, macro_menu, load_menu, hot_key_menu };
inline constexpr int menu_count = 7;
inline constexpr int menu_items[menu_count] = {9, 2, 2, 2, 3, 2, 5};
inline constexpr std::uint16_t hmenu_size = 5, item_size = 8, list_size = 16;
namespace menu_rec {
inline constexpr std::uint16_t menu_row = 0, num_items = 1, current_item = 2, item_table = 3;
}
namespace item_rec {
inline constexpr std::uint16_t item_text = 0, item_blip = 2, selectable = 4, item_len = 5, sel_char = 6, item_pos = 7;
}
namespace list_rec {
inline constexpr std::uint16_t top_view_row = 0, num_lines = 2, view_lines = 4, list_data = 6, line_data_length = 8,
                               current_line = 10, top_line = 12, highlight_start = 14, highlight_length = 15;
}

inline constexpr std::uint16_t filename_size = 80;
inline constexpr std::uint16_t macro_block_size = 1024;
inline constexpr std::uint16_t key_file_buffer_size = 256;
inline constexpr std::uint16_t key_save_words = 16;
inline constexpr std::uint16_t stack_size = 256;

namespace at {

using pc::FarPtr;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

inline constexpr Area the_top{0, 3};

// Direct video and the file layer.
inline constexpr Field<u8> video_page{end_of(the_top)};
inline constexpr Field<u16> video_seg{end_of(video_page)};
inline constexpr Field<u8> normal_attr{end_of(video_seg)};
inline constexpr Field<u8> reverse_attr{end_of(normal_attr)};
inline constexpr Field<u8> selch_attr{end_of(reverse_attr)};
inline constexpr Field<u16> tw_error{end_of(selch_attr)};
inline constexpr Field<FarPtr> old_23{end_of(tw_error)};
inline constexpr Field<FarPtr> old_1b{end_of(old_23)};
inline constexpr Field<FarPtr> old_24{end_of(old_1b)};
inline constexpr Field<FarPtr> my_dta{end_of(old_24)};
inline constexpr Field<FarPtr> old_dta{end_of(my_dta)};
inline constexpr Area crit_error_buff{end_of(old_dta), 160};

inline constexpr Area signature{end_of(crit_error_buff), 52};

// The resident core.
inline constexpr Field<FarPtr> old_16{end_of(signature)};
inline constexpr Field<FarPtr> old_1c{end_of(old_16)};
inline constexpr Field<FarPtr> old_13{end_of(old_1c)};
inline constexpr Field<FarPtr> old_28{end_of(old_13)};
inline constexpr Field<FarPtr> old_9{end_of(old_28)};
inline constexpr Field<FarPtr> dos_busy_flag{end_of(old_9)};
inline constexpr Field<u16> bios_disk_busy{end_of(dos_busy_flag)};
inline constexpr Field<u8> resident_active{end_of(bios_disk_busy)};
inline constexpr Field<u16> my_psp{end_of(resident_active)};
inline constexpr Field<u16> old_psp{end_of(my_psp)};
inline constexpr Field<u16> old_sp{end_of(old_psp)};
inline constexpr Field<u16> old_ss{end_of(old_sp)};
inline constexpr Field<FarPtr> reboot_vector{end_of(old_ss)};
inline constexpr Field<u8> base_key_func{end_of(reboot_vector)};
inline constexpr Field<u16> file_handle{end_of(base_key_func)};
inline constexpr Field<Mode> mode{end_of(file_handle)};
inline constexpr Area dump_buffer{end_of(mode), 10};
inline constexpr Field<u16> key_buffer{dump_buffer.end()};
// look_ahead_key and key_timer form the 6-byte lapse record that recording appends.
inline constexpr Field<u16> look_ahead_key{end_of(key_buffer)};
inline constexpr Field<u32> key_timer{end_of(look_ahead_key)};
inline constexpr Area lapse_record{look_ahead_key.at, 6};
inline constexpr Field<u8> timer_direction{end_of(key_timer)};
inline constexpr Field<u8> key_func{end_of(timer_direction)};
inline constexpr Area filename{end_of(key_func), filename_size};
inline constexpr Field<u8> file_init_flag{filename.end()};
inline constexpr Field<u8> time_keys{end_of(file_init_flag)};
inline constexpr Field<u8> wait_flag{end_of(time_keys)};
inline constexpr Field<u8> poll_cnt{end_of(wait_flag)};
inline constexpr Field<u16> alarm_offset{end_of(poll_cnt)};
inline constexpr Area alarm_list{end_of(alarm_offset), alarm_slots * alarm_size};
inline constexpr Field<u8> pop_flag{alarm_list.end()};
inline constexpr Field<u8> load_interactive{end_of(pop_flag)};
inline constexpr Field<u8> clock_flag{end_of(load_interactive)};
inline constexpr Field<u8> speaker_count{end_of(clock_flag)};
inline constexpr Area key_file_buffer{end_of(speaker_count), key_file_buffer_size};
inline constexpr Field<u16> key_buffer_ndx{key_file_buffer.end()};
inline constexpr Field<u16> key_write_cnt{end_of(key_buffer_ndx)};
inline constexpr Field<u16> key_play_cnt{end_of(key_write_cnt)};
inline constexpr Field<u8> save_scan{end_of(key_play_cnt)};
inline constexpr Field<u8> record_mode{end_of(save_scan)};
inline constexpr Field<u8> wait_for_key_flag{end_of(record_mode)};
inline constexpr Area key_save_buffer{end_of(wait_for_key_flag), key_save_words * 2};
inline constexpr Field<u8> save_keys{key_save_buffer.end()};
inline constexpr Field<Mode> save_mode{end_of(save_keys)};
// key_play_cnt while the error prompt has the keystrokes set aside.
inline constexpr Field<u16> save_play_cnt{end_of(save_mode)};
inline constexpr Field<u8> enhanced_key_flag{end_of(save_play_cnt)};
inline constexpr Field<u8> hot_key_popup{end_of(enhanced_key_flag)};
inline constexpr Field<u8> hot_key_macro{end_of(hot_key_popup)};
inline constexpr Field<u8> hot_key_set{end_of(hot_key_macro)};
inline constexpr Area clock_out{end_of(hot_key_set), 6};

// The macro block and its chain pointers.
inline constexpr Area macro_block{clock_out.end(), macro_block_size};
inline constexpr Field<u16> last_macro{macro_block.end()};
inline constexpr Field<u16> macro_current{end_of(last_macro)};
inline constexpr Field<u16> macro_index{end_of(macro_current)};
inline constexpr Field<u16> macro_hot_key{end_of(macro_index)};

inline constexpr Area my_stack{end_of(macro_hot_key), stack_size};

// The handlers, one native stub each.
inline constexpr std::uint16_t stub = static_cast<std::uint16_t>(pc::NativeCode::stub_size);
inline constexpr std::uint16_t new_9 = my_stack.end();
inline constexpr std::uint16_t new_1c = new_9 + stub;
inline constexpr std::uint16_t new_28 = new_1c + stub;
inline constexpr std::uint16_t new_13 = new_28 + stub;
inline constexpr std::uint16_t new_16 = new_13 + stub;
inline constexpr std::uint16_t new_23 = new_16 + stub;
inline constexpr std::uint16_t new_1b = new_23 + stub;
inline constexpr std::uint16_t new_24 = new_1b + stub;
inline constexpr std::uint16_t resident_code_end = new_24 + stub;

// The three stretches.
inline constexpr std::uint16_t resident_end = 0x1CA0;     // 474 paragraphs with the PSP
inline constexpr std::uint16_t interactive_end = 0x3E20;  // 1010 paragraphs with the PSP

// The pop-up's data, kept only with -i: nothing outside the pop-up and the macro prompts
// touches it, since without -i this memory goes back to DOS. The window (the box less its
// frame) and the cursor inside it; the cells under the box; the menus, their items and the
// texts those refer to (written into the image); the alarm list box.
inline constexpr Field<u16> old_crsr_row{resident_end};
inline constexpr Field<u16> old_crsr_col{end_of(old_crsr_row)};
inline constexpr Field<u16> crsr_row{end_of(old_crsr_col)};
inline constexpr Field<u16> crsr_col{end_of(crsr_row)};
inline constexpr Field<u16> win_row{end_of(crsr_col)};
inline constexpr Field<u16> win_col{end_of(win_row)};
inline constexpr Field<u16> win_rows{end_of(win_col)};
inline constexpr Field<u16> win_cols{end_of(win_rows)};
inline constexpr Field<u16> box_row{end_of(win_cols)};
inline constexpr Field<u16> box_col{end_of(box_row)};
inline constexpr Field<u16> box_rows{end_of(box_col)};
inline constexpr Field<u16> box_cols{end_of(box_rows)};
inline constexpr Field<u8> insert_flag{end_of(box_cols)};
inline constexpr Field<Mode> exit_mode{end_of(insert_flag)};
inline constexpr Area alarm_time_out{end_of(exit_mode), 6};
inline constexpr Area save_buffer{alarm_time_out.end(), 1600};
// A macro table read from a file lies here until it has been checked; the command-line
// part uses the same place of its own image.
inline constexpr Area table_scratch{save_buffer.end(), macro_block_size};

// The menus (HMENU, 5 bytes each) and their items (ITEM, 8 bytes each); an item's text and
// help line are NUL-terminated texts in menu_texts.
inline constexpr Area hmenus{table_scratch.end(), menu_count * hmenu_size};
constexpr std::uint16_t hmenu(Menu m) { return static_cast<std::uint16_t>(hmenus.at + static_cast<int>(m) * hmenu_size); }
constexpr int items_before(int menu) { return menu == 0 ? 0 : items_before(menu - 1) + menu_items[menu - 1]; }
inline constexpr Area item_tables{hmenus.end(), static_cast<std::uint16_t>(items_before(menu_count) * item_size)};
constexpr std::uint16_t item_table(Menu m) {
  return static_cast<std::uint16_t>(item_tables.at + items_before(static_cast<int>(m)) * item_size);
}

// The alarm editor's list box (LIST).
inline constexpr std::uint16_t alarm_array = item_tables.end();
inline constexpr Area menu_texts{static_cast<std::uint16_t>(alarm_array + list_size), 0x600};
static_assert(menu_texts.end() <= interactive_end);

// The command-line part: a scratch area for its console texts.
inline constexpr Area console_text{interactive_end, 0x100};
inline constexpr std::uint16_t image_size = console_text.end();

static_assert(resident_code_end <= resident_end);
static_assert((resident_end + 0x100) / 16 == 474 && (interactive_end + 0x100) / 16 == 1010);

}  // namespace at

inline constexpr std::uint16_t resident_paragraphs = (at::resident_end + 0x100) / 16;
inline constexpr std::uint16_t interactive_paragraphs = (at::interactive_end + 0x100) / 16;

}  // namespace qv::tw
