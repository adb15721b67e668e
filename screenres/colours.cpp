/*
 * Turns a colour text, a class and a slot into the one-byte code a screen cell holds, and rebuilds
 * the classes behind those codes. colour_lookup settles the attribute; in video mode 3
 * colour_adjust may replace it and colour_register finds or takes a palette entry for it, while
 * other modes get one of four fixed codes from mono_code. The shared state lies in the resident's
 * data: the palette, the two remap tables and the video mode. read_remap_file has to run before
 * reset_all_classes for the remaps to show in the rebuilt classes.
 */
#include "screenres/colours.h"

#include <array>

#include "screenres/digits.h"
#include "screenres/dos_bios.h"
#include "screenres/window_stack.h"

namespace qv::ksc {

namespace {

constexpr int remap_row = 20;
constexpr int remap_bytes = 180;
// A slot's index in this list is its column in defaults and, doubled, the start of its run in a
// remap row for classes 0-7, so the order must not change.
constexpr std::array<int, 6> default_slots = {0, 4, 5, 6, 8, 12};
constexpr std::uint8_t defaults[8][6] = {
    {0x0B, 0x0B, 0x0B, 0x6F, 0x0F, 0x0B}, {0x0B, 0x09, 0x0F, 0x7F, 0x0F, 0x0B},
    {0x1B, 0x03, 0x0F, 0x7F, 0x1F, 0x1B}, {0x1B, 0x0F, 0x0F, 0x7F, 0x1F, 0x1B},
    {0x0B, 0x0E, 0x0E, 0x7F, 0x0F, 0x60}, {0x3F, 0x3F, 0x3E, 0x7F, 0x3F, 0x3F},
    {0x1F, 0x1F, 0x1F, 0x7F, 0x1F, 0x1F}, {0x0B, 0x0C, 0x0F, 0x7F, 0x0F, 0x0B},
};
constexpr std::uint8_t fixed_class8[9] = {0x4F, 0x4E, 0x0C, 0x70, 0x0F, 0x07, 0x00, 0x1F, 0x1A};

// Windows "2" and "3" have classes of their own that follow class 1 while they are not shown.
constexpr int class_of_window2 = 9, class_of_window3 = 10;

int slot_index(int slot) {
  for (int i = 0; i < 6; ++i)
    if (default_slots[static_cast<std::size_t>(i)] == slot) return i;
  return -1;
}

// The slot must be one of default_slots. Class 8 has no row here, as its colours come from
// fixed_class8; classes 9 and 10 take row 1, so their slot 6 gives 0x7F.
std::uint8_t default_for(int colour_class, int slot) {
  int row = colour_class >= 9 ? 1 : colour_class;
  return defaults[row][slot_index(slot)];
}

struct RemapRun {
  std::uint16_t start = 0;  // offset into either table
  int length = 0;
};

// Slot 12 of class 2 starts at 2 * 20 + 10 = 50 and is 10 bytes long, ending at 59. The same
// offset serves both tables, which is what pairs a from byte with its to byte.
RemapRun remap_run(int colour_class, int slot) {
  int first = 0;
  if (colour_class == 8) first = slot;
  else if (int i = slot_index(slot); i > 0) first = 2 * i;
  return RemapRun{static_cast<std::uint16_t>(colour_class * remap_row + first), slot == 12 ? 10 : 2};
}

// The position in the run whose from byte is a, or -1.
int remap_match(const Resident& r, std::uint8_t a, int colour_class, int slot) {
  RemapRun run = remap_run(colour_class, slot);
  for (int j = 0; j < run.length; ++j)
    if (r.u8(static_cast<std::uint16_t>(data::remap_from.at + run.start + j)) == a) return j;
  return -1;
}

std::uint8_t remap_to(const Resident& r, int colour_class, int slot, int j) {
  return r.u8(static_cast<std::uint16_t>(data::remap_to.at + remap_run(colour_class, slot).start + j));
}

// Here i indexes default_slots and j is the remap position. Only slots 0, 8 and 12 take the
// background; an attribute remapped from a later position than the first keeps its own, as do
// classes 0 and 8.
void apply_background(const Resident& r, int k, int i, std::string_view colour_text, int j) {
  int attribute = colour_attribute(colour_text);
  if (j > 0 || k == 0 || k == 8 || attribute < 0 || (i >= 1 && i <= 3)) return;
  auto b = static_cast<std::uint8_t>(attribute & 0x70);
  int slot = default_slots[static_cast<std::size_t>(i)];
  // Entries 0 and 1 get the background alone, with a zero foreground. The other slots keep their
  // low four bits: with "00031" (0x1F), b is 0x10 and an entry of 0x0F becomes 0x1F.
  if (slot == 0) {
    set_palette_entry(r, k, 0, b);
    set_palette_entry(r, k, 1, b);
  } else {
    set_palette_entry(r, k, slot, static_cast<std::uint8_t>((palette_entry(r, k, slot) & 0x0F) | b));
  }
}

// Class 1 hands its entries on to the classes of windows "2" and "3" while they are hidden.
void follow_class1(const Resident& r, int i, std::uint8_t entry, std::string_view colour_text) {
  int slot = default_slots[static_cast<std::size_t>(i)];
  // Window indexes 1 and 2 pair with classes 9 and 10. A displayed window is skipped, since
  // changing its palette entries would recolour cells already on the screen.
  for (auto [cls, window] : {std::pair{class_of_window2, 1}, std::pair{class_of_window3, 2}}) {
    if (window_displayed(r, window)) continue;
    set_palette_entry(r, cls, slot, entry);
    apply_background(r, cls, i, colour_text, 0);
  }
}

}  // namespace

int colour_attribute(std::string_view colour_text) {
  // Only the first five characters count. The size test rejects shorter texts, among them the
  // empty one, which parse_digits would read as 0; 255 is refused because it marks a free palette
  // entry.
  int v = parse_digits(colour_text.substr(0, 5));
  return colour_text.size() >= 5 && v >= 0 && v <= 254 ? v : -1;
}

std::uint8_t palette_entry(const Resident& r, int colour_class, int entry) {
  return r.u8(static_cast<std::uint16_t>(state::palette.at + colour_class * class_entries + entry));
}

void set_palette_entry(const Resident& r, int colour_class, int entry, std::uint8_t attribute) {
  r.set_u8(static_cast<std::uint16_t>(state::palette.at + colour_class * class_entries + entry), attribute);
}

std::uint8_t colour_lookup(const Resident& r, std::string_view colour_text, int colour_class, int slot) {
  int value = colour_attribute(colour_text);
  auto a = static_cast<std::uint8_t>(value >= 0 ? value : palette_entry(r, colour_class, slot));
  if (r.u8(data::video_mode) == 3) return colour_register(r, colour_adjust(r, a, colour_class, slot), colour_class, slot);
  return mono_code(a, colour_class, slot);
}

// Works in three stages whose order matters: fixed swaps, then replacement of attributes from 0x80
// up by their low digit, then the remap table, which therefore sees the result of the first two.
std::uint8_t colour_adjust(const Resident& r, std::uint8_t a, int colour_class, int slot) {
  if (slot == 1) return a;
  static constexpr std::pair<std::uint8_t, std::uint8_t> swaps[] = {
      {0x06, 0x19}, {0x22, 0x0E}, {0x33, 0x0C}, {0x44, 0x0F}, {0x55, 0x6F}};
  for (auto [from, to] : swaps)
    if (a == from) {
      a = to;
      break;
    }
  // n is the low hex digit. In class 1, 0x84 gives n = 4 and so the slot 8 default, 0x0F; 0x97
  // gives n = 7 and so 0x1B in classes above 0. Digits 11 to 15 leave the attribute alone.
  if (a >= 0x80 && colour_class > 0) {
    const int n = (a - 0x80) % 16;
    const std::uint8_t original = a;
    if (colour_class <= 7) {
      if (n == 0) a = default_for(colour_class, 5);
      else if (n == 2) a = default_for(colour_class, 12);
      else if (n == 3) a = default_for(colour_class, 6);
      else if (n == 4 || n == 5) a = default_for(colour_class, 8);
    }
    static constexpr std::uint8_t by_n[] = {0x1F, 0x1B, 0x1E, 0x19, 0x0C};  // n = 6..10
    if (n >= 6 && n <= 10) a = by_n[n - 6];
    if (n == 1) {
      switch (original) {
        case 0x81: a = 0x09; break;
        case 0x91: a = 0x05; break;
        case 0xA1: a = 0x0B; break;
        case 0xB1: case 0xC1: case 0xD1: a = 0x0C; break;
        case 0xE1: a = 0x0E; break;
        case 0xF1: a = 0x02; break;
        default: break;
      }
    }
  }
  // The remap tables have rows for classes 0-8 only, so an offset for class 9 or 10 would fall
  // outside them.
  if (colour_class == class_of_window2 || colour_class == class_of_window3) return a;
  int j = remap_match(r, a, colour_class, slot);
  return j < 0 ? a : remap_to(r, colour_class, slot, j);
}

// Searches the slot's run upwards for the same attribute or a free entry, so repeated colours
// share a code. In class 2, slot 8 covers entries 8-11, codes 54-57. Classes 0-10 give at most 10
// * 23 + 22 = 252, which fits the byte.
std::uint8_t colour_register(const Resident& r, std::uint8_t a, int colour_class, int slot) {
  int extra = 0;
  if (colour_class != 8) {
    if (slot == 1) extra = 2;
    else if (slot == 6) extra = 1;
    else if (slot == 8) extra = 3;
    else if (slot == 12) extra = 10;
  }
  for (int e = slot; e <= slot + extra; ++e) {
    std::uint8_t now = palette_entry(r, colour_class, e);
    if (now == free_entry) set_palette_entry(r, colour_class, e, a);
    if (now == free_entry || now == a) return static_cast<std::uint8_t>(colour_class * class_entries + e);
  }
  // A full run gives up its last entry. Cells already drawn with that code take the new colour
  // too.
  set_palette_entry(r, colour_class, slot + extra, a);
  return static_cast<std::uint8_t>(colour_class * class_entries + slot + extra);
}

// The four codes are entries 3-6 of class 8 (8 * 23 + 3 = 187), which set_fixed_colours fills with
// 0x70, 0x0F, 0x07 and 0x00. The attribute decides first; the class and slot count only when it is
// not listed.
std::uint8_t mono_code(std::uint8_t a, int colour_class, int slot) {
  constexpr std::uint8_t reverse = 187, bright = 188, normal = 189, black = 190;
  switch (a) {
    case 0x00: return black;
    case 0x03: case 0x0F: case 0x1B: case 0x1E: case 0x1F: case 0x66: return bright;
    case 0x11: case 0x22: case 0x33: case 0x44: case 0x77: return normal;
    case 0x4E: case 0x55: case 0xEB: case 0xED: return reverse;
    default: break;
  }
  if (colour_class == 8) {
    switch (slot) {
      case 0: case 2: case 4: return bright;
      case 1: case 3: return reverse;
      case 5: return normal;
      case 6: return black;
      default: return normal;
    }
  }
  if (slot == 0 || slot == 1) return black;
  if (slot == 5 || slot == 6 || slot == 8) return bright;
  return normal;
}

int reset_class(const Resident& r, int k, std::string_view colour_text) {
  if (k == 3 && (window_displayed(r, 4) || window_displayed(r, 5))) return 1;
  // Clearing the whole record also frees the entries colour_register took, so codes handed out
  // earlier for this class no longer stand for their colours.
  for (int e = 0; e < class_entries; ++e) set_palette_entry(r, k, e, free_entry);
  for (int i = 0; i < 6; ++i) {
    const int slot = default_slots[static_cast<std::size_t>(i)];
    set_palette_entry(r, k, slot, default_for(k, slot));
    apply_background(r, k, i, colour_text, 0);
    if (k == 1) follow_class1(r, i, palette_entry(r, k, slot), colour_text);
    if (k <= 8) {
      // The match is made on the default after its background was applied, so a from byte must
      // name that combined attribute. The replacement then gets the background only when it
      // matched at position 0.
      int j = remap_match(r, palette_entry(r, k, slot), k, slot);
      if (j >= 0) {
        set_palette_entry(r, k, slot, remap_to(r, k, slot, j));
        apply_background(r, k, i, colour_text, j);
        if (k == 1) follow_class1(r, i, palette_entry(r, k, slot), colour_text);
      }
    }
  }
  // Entry 1 is outside default_slots, so it is copied once entry 0 has its final value, remap
  // included.
  set_palette_entry(r, k, 1, palette_entry(r, k, 0));
  if (k == 1) {
    if (!window_displayed(r, 1)) set_palette_entry(r, class_of_window2, 1, palette_entry(r, 1, 1));
    if (!window_displayed(r, 2)) set_palette_entry(r, class_of_window3, 1, palette_entry(r, 1, 1));
  }
  return 0;
}

void set_fixed_colours(const Resident& r) {
  for (int e = 0; e < 9; ++e) set_palette_entry(r, 8, e, fixed_class8[e]);
  // Any from byte other than FFh switches the replacement on; its value is not compared with the
  // fixed colour. For entry 1 both bytes lie at offset 8 * 20 + 1 = 161.
  for (int e = 1; e <= 2; ++e) {
    auto at = static_cast<std::uint16_t>(8 * remap_row + e);
    if (r.u8(static_cast<std::uint16_t>(data::remap_from.at + at)) != free_entry)
      set_palette_entry(r, 8, e, r.u8(static_cast<std::uint16_t>(data::remap_to.at + at)));
  }
}

void reset_all_classes(const Resident& r) {
  // "00255" is out of range, so no background is applied. Classes 9 and 10 are refreshed through
  // class 1 if their windows are hidden.
  for (int k = 0; k <= 7; ++k) reset_class(r, k, "00255");
  set_fixed_colours(r);
}

bool read_remap_file(const Resident& r) {
  const bool is_default = r.text(data::colour_file) == default_colour_file;
  DosResult file = open_file(r, data::colour_file.at, 0x20);  // read, deny write
  if (!file.ok) return is_default;
  // The two tables lie end to end, as in the file.
  static_assert(data::remap_to.at == data::remap_from.end());
  std::uint16_t moved = 0;
  // The read goes straight into the live tables, so a short one may have overwritten part of them.
  // The count is compared as well because handle_transfer returns 0 for a partial read.
  int rc = handle_transfer(r, 0x3F, file.ax, r.far(data::remap_from.at), 2 * remap_bytes, moved);
  close_file(r, file.ax);
  if (rc == 0 && moved == 2 * remap_bytes) return true;
  r.fill(data::remap_from, free_entry);  // a short file leaves them empty
  r.fill(data::remap_to, free_entry);
  return is_default;
}

}  // namespace qv::ksc
