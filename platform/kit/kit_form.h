// Data forms and menus, their items, their record buffers, and running them.
//
// A form is a window with items on it. Items in creation order: texts, lines and boxes (drawn
// only), and the items the cursor visits: data fields, option buttons, action items, text
// areas and scrolling regions on a data form, menu items on a menu. Only visited items are
// numbered, from 0 in creation order; "go to item n" and form_item_by_index use that number.
// Item positions are relative to the form's content area (its virtual area when it has one).
//
// Record buffer. Each visited item with a value has a place in the form's record buffer, one
// after the other in item order, with no gaps: a text field its field length + 1 bytes
// (zero-ended), a character or byte 1, an integer 2, a long, date or time 4, a real 8
// (integers little-endian), the option buttons of one group one character together, a text
// area lines x (line width + 1) bytes, and a scrolling region row count x row size, its rows
// one after the other, each holding its cells in the same way followed by the region's extra
// bytes (a region with option 0x40 takes no place). A field with field_flag_no_place, and
// every other item, takes none. Without a bound buffer the form keeps its values itself.
//
// Moments and function slots (item_set_function, form_set_function):
//   form or menu: 0 after its view scrolled, 1 entered, 2 left, 3 (data form) validation on
//     accept after every field passed its own checks (0 refuses); 4 and 5 are its window's
//     slots 1 and 0;
//   data field or text area: 0 entered (0 stops the entry: the cursor moves on), 1 left,
//     2 validation of the entered text after the kit's range, picture and type checks (0
//     refuses: the cursor stays in the field; a text area's text is its lines without
//     trailing blanks, joined by newlines, without the empty lines at its end);
//   menu or action item: 0 entered, 1 left, 3 (item_slot_action) chosen;
//   region: 0 after it scrolled, 1 entered, 2 left, 3 a row entered, 4 a row left.
// A moment's function may call form_set_event (a stay code keeps the cursor where it is;
// another code replaces the move under way) or region_goto (the cursor goes to that cell).
// Entry and leave moments are told the event of the move (kit_call::event): the one acted
// on, ev_previous or ev_next for a move by a key within a region, 0 for a region_goto.
//
// Keys. In a field the kit looks the key up in the form-level key table, then in the field
// key table (region field key table in a region cell), and types a character that neither
// binds; a menu uses the menu key table, a choice list the list table, the help window the
// help table (kit_events.h). "Flag 8" (kf_unchecked) on the form or the current item makes
// the next exit skip the checks and validators; the kit clears it on an item whose entry is
// accepted and on the form when form_process starts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/kit/kit_types.h"
#include "platform/kit/kit_window.h"

namespace qv::kit {

enum class form_kind : std::uint8_t { data = 1, menu = 2 };

inline constexpr int item_slot_action = 3;

// A form of `kind` in a window of the given place, size, attribute and border, with a virtual
// content area of virtual_rows x virtual_cols when both are above 0 (0 x 0: none). The form
// has the kit's default help keyword ("*DATA HELP" or "*MENU HELP").
form* form_create(form_kind kind, int row, int col, int rows, int cols, std::uint8_t attr,
                  const border_chars* border, int virtual_rows, int virtual_cols);
form_kind form_kind_of(const form* f);
window* form_window(form* f);
// A second window that shows with the form and holds the current field's note; it shows
// only once placed (win_place).
window* form_inner_window(form* f);
// The viewport through which a form with a virtual area is seen.
int form_set_viewport(form* f, int rows, int cols);

int form_set_name(form* f, std::string_view name);
std::string_view form_name(const form* f);
// The loaded form or menu of that name (exact compare), or null.
form* form_find(std::string_view name);
int form_set_help(form* f, std::string_view keyword);
std::string_view form_help(const form* f);
int form_set_flags(form* f, std::uint32_t flags);
std::uint32_t form_flags(const form* f);
// The menu value and the form value (the code a menu's FORMCALL item turns into an event
// of the menu after running the form; 0 stays).
int form_set_values(form* f, int menu_value, int form_value);
int form_value(const form* f);
int form_menu_value(const form* f);
// The names of the forms before and after this one; linked when it is first displayed.
int form_set_links(form* f, std::string_view previous, std::string_view next);
form* form_previous(const form* f);
form* form_next(const form* f);
// Function names (slots 0 to 5) as stored, for binding, and the functions themselves.
int form_set_function_name(form* f, int slot, std::string_view name);
std::string_view form_function_name(const form* f, int slot);
int form_set_function(form* f, int slot, kit_function fn);
// A sub-menu read with a top-level menu is freed with it.
int form_set_owner(form* child, form* owner);
// The menu's check-mark character (251 when it is given none).
int form_set_check_char(form* menu, std::uint8_t ch);
std::uint8_t form_check_char(const form* menu);
// Called once when the form is freed (the library reader drops its use of the library).
int form_on_free(form* f, std::function<void()> fn);

// Lays the record buffer out (see above) and gives the form storage of its own; called when
// the form is complete. form_record_size: the bytes the layout takes.
int form_alloc_buffers(form* f);
std::size_t form_record_size(form* f);
// Binds the caller's record buffer: values are read from and stored to it from now on. The
// buffer must hold the layout (0 with kit_error ke_buffer when it is smaller).
int bind_record_buffer(form* f, std::span<std::uint8_t> buffer);
// The memory file from which the form's choice lists take their rows.
int bind_memfiles(form* f, memory_file* choices);

// Displays the form: its window on top, every item with its value. Non-zero on success.
int fm_up(form* f);
// Takes the form (and a list or help window of it) off the screen.
int form_down(form* f);
bool form_shown(const form* f);
// Takes the form down and frees it with its items and the sub-menus it owns.
int form_free(form* f);

// Runs the form from item `start` (an item number, or ev_first / ev_last) until it ends, and
// returns the event that ended it. form_run displays the form first when it is not shown and
// takes down what it displayed; form_process works on the form as it is and leaves it shown.
// menu_run runs a menu the same way: Enter (or the item's hot key) chooses an item, which
// runs its target form ("FORMCALL"), its sub-menu ("MENUCALL"), toggles its check mark
// ("CHECKMARK") or calls its action function. 0 with kit_error set on a bad handle.
event_code form_run(int start, form* f);
event_code form_process(int start, form* f);
event_code menu_run(int start, form* menu);

// Redisplay: every item; the data fields from the record buffer (an entry in progress is
// dropped); the visited items first..last; the current item (for a menu, its highlight).
int form_show_all(form* f);
int form_show_data(form* f);
int form_show_range(form* f, int first, int last);
int form_show_current(form* f);

// Sets the event the running form acts on next (see kit_types.h for the codes).
int form_set_event(form* f, event_code code);
// The event the form is acting on, or last acted on.
event_code form_last_event(const form* f);
// The current visited item (a region while the cursor is in one of its cells) and its number.
item* form_current_field(form* f);
int form_current_item(form* f);
int form_item_index(form* f, const item* it);
// An item by name (region cells included), by number.
item* form_item_by_name(form* f, std::string_view name);
item* form_item_by_index(form* f, int index);
int form_item_count(form* f);

// Flags of a running form and its items (kf_changed, kf_entered, kf_unchecked).
std::uint32_t form_kit_flags(const form* f);
int form_set_kit_flags(form* f, std::uint32_t bits, bool on);
std::uint32_t item_kit_flags(const item* it);
int item_set_kit_flags(item* it, std::uint32_t bits, bool on);

// --- building ---------------------------------------------------------------------------

// Where an item goes: a form, a scrolling region (its cells) or a plain window (texts, lines
// and boxes, drawn into the window at once).
class item_parent {
 public:
  item_parent(form* f) : form_(f) {}
  item_parent(item* region) : region_(region) {}
  item_parent(window* w) : window_(w) {}
  form* as_form() const { return form_; }
  item* as_region() const { return region_; }
  window* as_window() const { return window_; }

 private:
  form* form_ = nullptr;
  item* region_ = nullptr;
  window* window_ = nullptr;
};

item* item_create_text(item_parent p, int row, int col, std::string_view text, std::uint8_t attr);
// A line of `length` cells: code 4 horizontal, 6 vertical; + 8 ends it in junctions with a
// frame of the same border style.
item* item_create_line(item_parent p, int row, int col, int length, int code, std::uint8_t attr,
                       const border_chars* border);
item* item_create_box(item_parent p, int top, int left, int rows, int cols, std::uint8_t attr,
                      const border_chars* border);
// A scrolling region of `row_count` rows, `rows_shown` of them visible; its cells are the
// fields created with the region as parent (their column relative to the region's left, one
// screen row each). It has the default help keyword "*SCROLL HELP".
item* item_create_region(form* f, int top, int left, int rows_shown, int cols_shown, std::uint8_t attr,
                         const border_chars* border, int row_count);
// Region options (0x40: no place in the record buffer) and extra bytes at the end of each row.
int region_set_layout(item* region, int options, int extra_bytes_per_row);
// A multi-line text item: text_lines lines of line_width characters, rows x cols shown.
item* item_create_textarea(form* f, int top, int left, int rows, int cols, int text_lines, int line_width);
// A data field of `type` on a form or in a region, as wide as its picture. The field length
// (characters kept) starts as the picture's input positions.
item* item_create_field(item_parent p, int row, int col, std::string_view picture, int type);
// An action item on a data form (Enter chooses it) and a menu item on a menu.
item* item_create_action_item(form* f, int row, int col, std::string_view text);
item* item_create_menu_item(form* menu, int row, int col, std::string_view text);
// Makes the option buttons from first to last (in item order) one group.
int item_link_group(item* first, item* last);

item_kind item_kind_of(const item* it);
int field_type_of(const item* it);
int item_set_name(item* it, std::string_view name);
std::string_view item_name(const item* it);
int item_set_help(item* it, std::string_view keyword);
std::string_view item_help(const item* it);
int item_set_note(item* it, std::string_view note);
int item_set_flags(item* it, std::uint32_t flags);
std::uint32_t item_flags(const item* it);
// Attributes: 1 shown, 2 while current, 3 the field's label while the field is current
// (0: the window's attribute; for 2, attribute 1 with its colours swapped).
int item_set_attrs(item* it, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3);
int item_set_group(item* it, int group);
int item_group(const item* it);
// A text item or box that belongs to the field (shown in the field's attribute 3 while the
// field is current).
int item_set_label(item* field, item* label);
// Characters 1 and 2: for a text field the fill shown in empty positions and the fill while
// it is edited (0: blank); for an option button the character it stands for and the mark
// shown when it is chosen (0: 254).
int item_set_chars(item* it, std::uint8_t c1, std::uint8_t c2);
// The display format: printf for longs ("%ld") and reals ("%.2f"), a picture for dates
// ("MM/DD/YY") and times ("HH:MM:SS").
int item_set_format(item* it, std::string_view format);
// Menu bytes: 1 the item's hot key (0: none), 2 non-zero: checked at the start.
int item_set_menu_bytes(item* it, std::uint8_t b1, std::uint8_t b2);
// A menu or action item's action: "FORMCALL", "MENUCALL", "CHECKMARK", or a function name.
int item_set_action(item* it, std::string_view action);
std::string_view item_action(const item* it);
int item_set_target_name(item* it, std::string_view name);
std::string_view item_target_name(const item* it);
int item_set_target(item* it, form* target);
form* item_target(const item* it);
// Marked to load its target as a sub-menu with its menu.
int item_set_load_target(item* it, bool on);
bool item_load_target(const item* it);
bool item_checked(const item* it);
// Function names and functions of the item's slots (see above).
int item_set_function_name(item* it, int slot, std::string_view name);
std::string_view item_function_name(const item* it, int slot);
int item_set_function(item* it, int slot, kit_function fn);

// Characters the field keeps (a text field's value is at most this long).
int field_set_length(item* field, int length);
int field_length(const item* field);
// The lowest and highest value the kit accepts: texts for text fields (compared as texts),
// numbers, dates or times written as the field shows them for the other types. 0 when a
// text does not convert.
int field_set_range(item* field, std::string_view low, std::string_view high);
// The text without the picture's literal characters (the characters at input positions).
std::string field_strip_picture(std::string_view picture, std::string_view text);
// Keeps a field extension and sets the field's width to v1 + v2 + 1.
int field_set_extension(item* field, int v1, int v2, int b3, int b4, std::string_view t1, std::string_view t2);
// The field's input positions and its cursor among them while it is edited.
int field_positions(const item* field);
int field_set_cursor(item* field, int position);
int field_cursor(const item* field);

// The field's text: while it is being edited the text as typed so far, else its value as
// shown (menu and action items: their text). field_put_text sets the value from a text,
// stores it in the record buffer, marks the form changed and redisplays it.
std::string field_get_text(const item* field);
int field_put_text(item* field, std::string_view text);

// Choice lists: a pop-up list of the rows of a keyword block of the form's choice memory
// file, opened when its field is entered; Enter copies the chosen row (cut at the list's
// width) into the field, Escape closes it (list key table).
choice_list* choice_list_create(item* field, int row, int col, int rows, int cols,
                                const border_chars* border, std::string_view keyword);
window* choice_list_window(choice_list* list);
int choice_list_set(choice_list* list, int width, std::string_view help, int list_value,
                    int list_count, int list_byte);
choice_list* field_choice_list(const item* field);

// --- scrolling regions -----------------------------------------------------------------
// Rows and columns count from 0; region_goto also takes ev_first and ev_last for either.

std::string region_get_text(const item* region, int row, int col);
// Puts a text into a cell (stored in the record buffer), marks the form changed, redisplays.
int region_put_text(item* region, int row, int col, std::string_view text);
// The cell field of column `col`.
item* region_item_at(const item* region, int col);
// The cursor's row and column in the region.
int region_position(const item* region, int& row, int& col);
int region_top_row(const item* region);
int region_row_count(const item* region);
int region_rows_shown(const item* region);
int region_column_count(const item* region);
// Moves the region's cursor to a cell (scrolling it into view). While the cursor is in the
// region the move happens as if the operator made it (the cell left is checked); otherwise
// the cell is where the region will be entered.
int region_goto(item* region, int row, int col);
// Inserts an empty row at `row` (rows from there move down; the last row is lost) or deletes
// the row (rows below move up; the last row becomes empty). Both mark the form changed.
int region_insert_row(item* region, int row);
int region_delete_row(item* region, int row);

}  // namespace qv::kit
