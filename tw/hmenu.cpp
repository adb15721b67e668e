// Horizontal menus: the items of an HMENU on its window row, two blanks apart, the hot
// letter of each in its own colour; the help line of the highlighted item on the row below.
// Left and Right move round the items, Enter or an item's hot letter chooses, Esc leaves.
#include "tw/windows.h"

namespace qv::tw {

namespace {

namespace scan {
inline constexpr std::uint8_t esc = 0x01, enter = 0x1C, left = 0x4B, right = 0x4D;
}

// A view of one item record in the copy's memory: `at` is the record's offset and `f` a field's
// offset within it. Nothing is cached, so a position stored later is seen by the next read.
struct Item {
  const TwData& d;
  std::uint16_t at;
  std::uint8_t u8(std::uint16_t f) const { return d.get(Field<std::uint8_t>{static_cast<std::uint16_t>(at + f)}); }
  // The field holds the offset of the text, so one read fetches the pointer and a second the
  // characters.
  std::string text(std::uint16_t f) const {
    return d.memory().read_string(d.linear(d.get(Field<std::uint16_t>{static_cast<std::uint16_t>(at + f)})), 80);
  }
};

std::uint8_t menu_u8(const TwData& d, std::uint16_t menu, std::uint16_t f) {
  return d.get(Field<std::uint8_t>{static_cast<std::uint16_t>(menu + f)});
}

Item item(const TwData& d, std::uint16_t menu, int n) {
  const std::uint16_t table = d.get(Field<std::uint16_t>{static_cast<std::uint16_t>(menu + menu_rec::item_table)});
  // Records lie item_size bytes apart. n is not checked here; callers keep it from 0 to num_items
  // - 1.
  return Item{d, static_cast<std::uint16_t>(table + n * item_size)};
}

char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Relies on the item_pos that draw_hmenu has stored, so the whole menu must have been drawn once
// before.
void draw_item(pc::Machine& m, const TwData& d, std::uint16_t menu, int n, bool highlighted) {
  const Item it = item(d, menu, n);
  const int row = menu_u8(d, menu, menu_rec::menu_row), pos = it.u8(item_rec::item_pos);
  const std::string text = it.text(item_rec::item_text);
  win_set_crsr(m, d, row, pos);
  if (highlighted) {
    win_writes(m, d, text, d.get(at::reverse_attr));
  } else {
    win_writes(m, d, text, d.get(at::normal_attr));
    // sel_char is an index into the text and so also the column offset of the hot letter, which is
    // written a second time in its own colour.
    const int sel = it.u8(item_rec::sel_char);
    win_set_crsr(m, d, row, pos + sel);
    win_write(m, d, text.at(static_cast<std::size_t>(sel)), d.get(at::selch_attr));
  }
  win_set_crsr(m, d, row, pos);
}

void draw_hmenu(pc::Machine& m, const TwData& d, std::uint16_t menu) {
  win_clear_row(d, menu_u8(d, menu, menu_rec::menu_row));
  int pos = 0;
  for (int n = 0; n < menu_u8(d, menu, menu_rec::num_items); ++n) {
    const Item it = item(d, menu, n);
    d.set(Field<std::uint8_t>{static_cast<std::uint16_t>(it.at + item_rec::item_pos)}, static_cast<std::uint8_t>(pos));
    // Lengths 5 and 4 put the first three items at columns 0, 7 and 13. The length comes from the
    // record and is not measured, so it must agree with the text.
    pos += it.u8(item_rec::item_len) + 2;
    draw_item(m, d, menu, n, false);
  }
}

// The first item whose hot letter is the character, either case.
int test_sel_char(const TwData& d, std::uint16_t menu, char c) {
  for (int n = 0; n < menu_u8(d, menu, menu_rec::num_items); ++n) {
    const Item it = item(d, menu, n);
    const std::string text = it.text(item_rec::item_text);
    if (upper_char(text.at(it.u8(item_rec::sel_char))) == upper_char(c)) return n;
  }
  return -1;
}

MenuChoice process_hmenu(pc::Machine& m, const TwData& d, std::uint16_t menu) {
  const int count = menu_u8(d, menu, menu_rec::num_items), row = menu_u8(d, menu, menu_rec::menu_row);
  const Field<std::uint8_t> current{static_cast<std::uint16_t>(menu + menu_rec::current_item)};
  // The menu opens on the item chosen last; a stored number out of range falls back to the first.
  int n = d.get(current) < count ? d.get(current) : 0;
  for (;;) {
    draw_item(m, d, menu, n, true);
    win_clear_row(d, row + 1);
    win_set_crsr(m, d, row + 1, 0);
    win_writes(m, d, item(d, menu, n).text(item_rec::item_blip), d.get(at::normal_attr));
    const std::uint16_t key = read_key(m, d);
    // The highlight is removed before the key is looked at, so each way out leaves the row plain
    // and the next pass highlights the new item.
    draw_item(m, d, menu, n, false);
    const std::uint8_t sc = static_cast<std::uint8_t>(key >> 8);
    const char ch = static_cast<char>(key & 0xFF);
    int chosen = -1;
    // The character must be 0 as well: with Num Lock on, keypad 4 has the same scan code but
    // carries the character "4", and is tried as a hot letter.
    if (sc == scan::left && ch == 0) {
      n = n == 0 ? count - 1 : n - 1;
    } else if (sc == scan::right && ch == 0) {
      n = n == count - 1 ? 0 : n + 1;
    } else if (sc == scan::enter) {
      chosen = n;
    } else if (sc == scan::esc) {
      // The 1 says that nothing was chosen. current_item is left alone, so the next opening starts
      // from the earlier choice and not from the item highlighted now.
      return {1, n};
    } else if (ch != 0) {
      // Without a match this stays -1, and the loop goes on with the same item.
      chosen = test_sel_char(d, menu, ch);
    }
    if (chosen >= 0) {
      d.set(current, static_cast<std::uint8_t>(chosen));
      return {0, chosen};
    }
  }
}

}  // namespace

MenuChoice hmenu_proc(pc::Machine& m, const TwData& d, std::uint16_t menu) {
  draw_hmenu(m, d, menu);
  return process_hmenu(m, d, menu);
}

}  // namespace qv::tw
