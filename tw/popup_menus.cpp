/*
 * Keeps the pop-up's menus as constant tables and lays them out in the program image as packed
 * HMENU and ITEM records, whose text fields are offsets into one run of NUL-terminated texts.
 * write_popup_data walks the tables in the order of the Menu numbers and takes each record's place
 * from the layout header, so the tables, `menu_items` and the Menu enum must agree. Compile-time
 * checks stop the build when an item count differs or the texts outgrow their area. The alarm list
 * box is filled in by the same pass.
 */
#include "tw/popup_menus.h"

#include <span>
#include <string_view>

#include "tw/resident_layout.h"

namespace qv::tw {

namespace {

struct ItemText {
  std::string_view text, blip;
  std::uint8_t sel_char = 0;  // the hot letter's index in the text
};

constexpr ItemText main_menu[] = {
    {"Record", "Record keystrokes to a keyfile"},
    {"Play", "Play keystrokes from a keyfile"},
    {"Alarms", "Set, Delete, View keyfile alarms"},
    {"Clock", "Display a clock in the corner of the screen"},
    {"Time", "Enable or disable time lapses between keys"},
    {"Wait", "Enable or disable wait mode for playback"},
    {"Macros", "Record, delete, load macros to keys"},
    {"Hot-Keys", "Re-assign the Tapwright hot keys"},
    {"Exit", "Exit Tapwright"},
};
// On and Off share their first letter, so Off takes index 1, the "f", as its hot letter.
constexpr ItemText clock_menu[] = {{"On", "Turn clock display ON"}, {"Off", "Turn clock display OFF", 1}};
constexpr ItemText mode_menu[] = {{"Disable", "Ignore time lapse between keystrokes"},
                                  {"Enable", "Acknowledge time lapse between keystrokes"}};
constexpr ItemText wait_menu[] = {{"Disable", "Wait mode"}, {"Enable", "Enable wait mode"}};
constexpr ItemText macro_menu[] = {{"Record", "Record a macro and assign it to a key"},
                                   {"Load", "Assign a keyfile to a key or load a macro file"},
                                   {"Save", "Save the current macros to file"}};
constexpr ItemText load_menu[] = {{"Key", "Assign a keyfile to a key"}, {"Table", "Load in a macro file"}};
constexpr ItemText hot_key_menu[] = {
    {"0", "Record: Ctrl+Left_Shift+F9    Interactive: Ctrl+Left_Shift+F10"},
    {"1", "Record: Ctrl+Left_Shift+F1    Interactive: Ctrl+Left_Shift+F2"},
    {"2", "Record: Ctrl+Left_Shift+1    Interactive: Ctrl+Left_Shift+2"},
    {"3", "Record: Ctrl+Left_Shift+Q    Interactive: Ctrl+Left_Shift+W"},
    {"4", "Record: Ctrl+Left_Shift+Z    Interactive: Ctrl+Left_Shift+X"},
};

// In the order of the Menu numbers.
constexpr std::span<const ItemText> menus[] = {main_menu, clock_menu, mode_menu, wait_menu, macro_menu, load_menu, hot_key_menu};

// `menu_items` decides where each menu's items start. A menu with one item more than its count
// would write that item over the first one of the next menu.
constexpr bool counts_match() {
  for (int n = 0; n < menu_count; ++n)
    if (menus[n].size() != static_cast<std::size_t>(menu_items[n])) return false;
  return true;
}
static_assert(counts_match());

// The 2 is for the NULs of the text and the help line: "Play" takes 4 + 30 + 2 = 36 bytes.
constexpr std::size_t text_bytes() {
  std::size_t n = 0;
  for (const auto& menu : menus)
    for (const auto& item : menu) n += item.text.size() + item.blip.size() + 2;
  return n;
}
static_assert(text_bytes() <= at::menu_texts.size);

}  // namespace

void write_popup_data(byte_span image) {
  std::uint16_t text_at = at::menu_texts.at;
  auto put_asciiz = [&](std::string_view s) {
    // The start is kept before `text_at` moves past the NUL, since the offset returned is what the
    // ITEM record stores.
    const std::uint16_t here = text_at;
    put_text(image, here, s.size() + 1, s);
    text_at = static_cast<std::uint16_t>(text_at + s.size() + 1);
    return here;
  };
  for (int n = 0; n < menu_count; ++n) {
    const Menu id = static_cast<Menu>(n);
    // For mode_menu, number 2, the HMENU lies 2 * 5 = 10 bytes into `hmenus`, and its items 88
    // bytes into `item_tables`, after the 9 + 2 items of the menus before it.
    const std::uint16_t hm = at::hmenu(id), table = at::item_table(id);
    put_u8(image, hm + menu_rec::menu_row, 0);
    put_u8(image, hm + menu_rec::num_items, static_cast<std::uint8_t>(menus[n].size()));
    put_u8(image, hm + menu_rec::current_item, 0);
    put_u16(image, hm + menu_rec::item_table, table);
    for (std::size_t i = 0; i < menus[n].size(); ++i) {
      const ItemText& it = menus[n][i];
      const std::size_t rec = table + i * item_size;
      put_u16(image, rec + item_rec::item_text, put_asciiz(it.text));
      put_u16(image, rec + item_rec::item_blip, put_asciiz(it.blip));
      put_u8(image, rec + item_rec::selectable, 0);
      put_u8(image, rec + item_rec::item_len, static_cast<std::uint8_t>(it.text.size()));
      put_u8(image, rec + item_rec::sel_char, it.sel_char);
      put_u8(image, rec + item_rec::item_pos, 0);
    }
  }
  const std::uint16_t list = at::alarm_array;
  put_u16(image, list + list_rec::top_view_row, 2);
  put_u16(image, list + list_rec::num_lines, alarm_slots);
  // The list points at the resident's own alarm slots, not at a copy, and steps through them by
  // the slot size of 84 bytes.
  put_u16(image, list + list_rec::list_data, at::alarm_list.at);
  put_u16(image, list + list_rec::line_data_length, alarm_size);
  put_u8(image, list + list_rec::highlight_length, 4);
}

}  // namespace qv::tw
