// The screen kit's handles, codes and the function type through which it calls the program.
//
// Handles are pointers to kit objects that the kit owns. Every operation checks a handle it
// is given against the objects alive, so a stale or foreign handle is refused (result 0 or
// null, kit_error ke_argument) instead of being followed.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/kit/kit_error.h"

namespace qv::kit {

struct window;
struct form;          // a data form or a menu
struct item;          // anything placed on a form or window, a scrolling region included
struct event_table;
struct screen_buffer;
struct choice_list;
class memory_file;    // platform/kit/memory_file.h

// What the kit hands to a function it calls: the moment's form and item, the key of a key
// handler, the event of a leave moment, the text of a validator.
struct kit_call {
  form* frm = nullptr;          // the form or menu (null for a bare window's moment)
  item* itm = nullptr;          // the field, region, text area, menu or action item
  item* rgn = nullptr;          // the scrolling region when itm is one of its cells
  int row = -1;                 // the region row of the cell or row moment
  window* win = nullptr;        // window moments; the list or help window for their keys
  choice_list* list = nullptr;  // keys in a choice list
  int key = 0;                  // the key that called a key handler
  int event = 0;                // the event that causes a leave moment
  std::string_view text;        // validators: the field's text as entered
};

// Every function the kit calls: bound by name from the screen library (form, field, region
// and menu moments, menu actions, validators) or to a key in an event table. Validators and
// the form-entry and field-entry moments return 0 to refuse; other results are ignored.
using kit_function = int (*)(kit_call&);

// Event codes: given to form_set_event and returned by form_run, form_process and menu_run.
using event_code = int;
inline constexpr event_code ev_stay = 32000;      // 32000, 32010, 32013: stay on the item
inline constexpr event_code ev_accept = 32001;    // end the form or menu, accepted
inline constexpr event_code ev_escape = 32002;    // end it, abandoned
inline constexpr event_code ev_help = 32003;      // F1 in the help window
inline constexpr event_code ev_help_other = 32008;  // Alt-F1: the help window's other place
inline constexpr event_code ev_stay_10 = 32010;
inline constexpr event_code ev_keep = 32013;      // stay (the usual one)
inline constexpr event_code ev_previous = 32014;
inline constexpr event_code ev_next = 32015;
inline constexpr event_code ev_first = 32016;
inline constexpr event_code ev_last = 32017;
// 32003 to 32009, 32011, 32012 and 32019 and above end the form with that code; 32018 stays;
// codes below 32000 go to the item of that number (items are numbered from 0).

// Key codes: the character, or 256 + the BIOS scan code of an extended key.
using key_code = int;
inline constexpr key_code kc_backspace = 8, kc_tab = 9, kc_ctrl_enter = 10, kc_enter = 13;
inline constexpr key_code kc_esc = 27, kc_space = 32;
inline constexpr key_code kc_back_tab = 256 + 0x0F;
inline constexpr key_code kc_f1 = 315, kc_f2 = 316, kc_f3 = 317, kc_f4 = 318, kc_f5 = 319;
inline constexpr key_code kc_f6 = 320, kc_f7 = 321, kc_f8 = 322, kc_f9 = 323, kc_f10 = 324;
inline constexpr key_code kc_home = 327, kc_up = 328, kc_pgup = 329, kc_left = 331;
inline constexpr key_code kc_right = 333, kc_end = 335, kc_down = 336, kc_pgdn = 337;
inline constexpr key_code kc_ins = 338, kc_del = 339, kc_alt_f1 = 360;
inline constexpr key_code kc_ctrl_end = 256 + 0x75, kc_ctrl_home = 256 + 0x77;

// Field types (the value each keeps in a record buffer, and its size there).
enum field_type : int {
  ft_text = 0,        // text of at most the field length: length + 1 bytes, zero-ended
  ft_char = 1,        // one character: 1 byte
  ft_int = 2,         // 16-bit signed integer
  ft_long = 3,        // 32-bit signed integer, shown through the field's format ("%ld")
  ft_real = 4,        // 8-byte real, shown through the field's format ("%.2f")
  ft_byte = 5,        // 8-bit signed integer
  ft_menu_item = 11,  // (menu items; not a data field)
  ft_date = 12,       // date as the 32-bit number yyyymmdd, shown through a date picture
  ft_time = 13,       // time as 32-bit seconds since midnight, shown through a time picture
  ft_option = 14,     // option button: the buttons of one group share one character
  ft_action = 15,     // (action items; not a data field)
};

// Item kinds.
enum class item_kind : std::uint8_t { text, line, box, field, action, menu_item, region, textarea };

// Flags the kit keeps while forms run (form_kit_flags, item_kit_flags).
inline constexpr std::uint32_t kf_changed = 0x0001;  // form: a value was changed since marked clean
inline constexpr std::uint32_t kf_entered = 0x0002;  // item: its entry was accepted (cells: since the row was entered)
inline constexpr std::uint32_t kf_unchecked = 0x0008;  // "flag 8": leave without checks
// Field flag bit 25 (item_set_flags): the field takes no place in the record buffer.
inline constexpr std::uint32_t field_flag_no_place = 1u << 25;

}  // namespace qv::kit
