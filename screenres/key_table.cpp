/*
 * Builds the resident's key table and gives access to its entries. initial_key_entry works out an
 * entry from the key code alone, first from single cases and then from ranges of neighbouring
 * keys. init_key_table writes the results into resident memory, where key_entry reads them and
 * set_key_class changes the class. Actions and client codes stay as first written by these
 * functions.
 */
#include "screenres/key_table.h"

#include <string_view>

namespace qv::ksc {

namespace {

using KC = std::uint8_t;

// Client codes of the keys that have neither an action nor a class.
KC spare_client_code(int k) {
  // Codes not named here keep their own number; the others are shifted in runs, so 167-172 become
  // 188-193.
  if (k == 140) return 129;
  if (k == 141) return 130;
  if (k == 142 || k == 143) return static_cast<KC>(k + 20);
  if (k >= 153 && k <= 157) return static_cast<KC>(k + 11);
  if (k == 165 || k == 166) return static_cast<KC>(k + 4);
  if (k >= 167 && k <= 172) return static_cast<KC>(k + 21);
  if (k == 183 || k == 184) return static_cast<KC>(k + 11);
  if (k == 188) return 196;
  if (k == 190) return 197;
  if (k == 192) return 198;
  if (k == 247 || k == 248) return static_cast<KC>(k - 48);
  if (k >= 249 && k <= 252) return static_cast<KC>(k - 22);
  return static_cast<KC>(k);
}

// The place in the alphabet of the letter whose Alt key gives key code k (scan code + 114).
int alt_letter(int k) {
  static constexpr std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int first[] = {130, 144, 158};
  for (int row = 0; row < 3; ++row) {
    // The keys of a row have consecutive codes. Code 144 is the first of the second row, A, and
    // gives 1; code 130 is Q and gives 17. A code past a row's end, such as 154, matches no row
    // and gives 0.
    int i = k - first[row];
    if (i >= 0 && i < static_cast<int>(rows[row].size())) return rows[row][static_cast<std::size_t>(i)] - 'A' + 1;
  }
  return 0;
}

// The code must be 0-255, as nothing is checked here. normalise_key stays inside this: its highest
// result is 132 + 114 = 246.
std::uint16_t entry_at(int key_code) { return static_cast<std::uint16_t>(data::key_table.at + key_code * 3); }

}  // namespace

KeyEntry initial_key_entry(int k) {
  const KC code = static_cast<KC>(k);
  // These cases must come before the ranges below, which would otherwise claim some of the same
  // codes: 13 also lies in 1-18 and would lose its validating class.
  switch (k) {
    case 4: return {21, key_class::ends, 4};
    case 8: return {101, key_class::editing, 8};
    case 10: return {0, key_class::editing, 10};
    case 11: return {11, key_class::editing, 11};
    case 12: return {104, key_class::editing, 12};
    case 13: return {0, key_class::validates, 13};
    case 19: return {8, key_class::ends, 19};
    case 20: return {20, key_class::ends, 20};
    case 21:
    case 24: return {105, key_class::editing, code};
    case 22: case 23: case 25: case 28: case 29: case 30: return {0, 0, code};
    case 26: return {106, key_class::editing, 26};
    case 27: return {18, 0, 27};
    case 31: return {107, key_class::editing, 31};
    // The key word 0E00h that int05_handler stores arrives here: scan code 14 + 114 = 128. It
    // shares action 20 with key code 20.
    case 128: return {20, key_class::ends, 128};
    case 129: return {29, 0, 161};
    case 185: return {97, 0, 141};
    case 186: return {16, 0, 142};
    case 187: return {14, 0, 143};
    case 189: return {10, key_class::editing, 144};
    case 191: return {11, key_class::editing, 145};
    case 193: return {98, 0, 146};
    case 194: return {17, 0, 147};
    case 195: return {15, 0, 148};
    case 196: return {104, key_class::editing, 149};
    case 197: return {107, key_class::editing, 150};
    // The words int09_handler makes up arrive as this code and the next: 8200h gives 130 + 114 =
    // 244 and 8300h gives 245. Their actions are those of character 03h and of F10.
    case 244: return {3, 0, 251};
    case 245: return {12, 0, 252};
    case 246: return {28, 0, 187};
    default: break;
  }
  if (k >= 1 && k <= 18) return {code, 0, code};  // Ctrl letters without a meaning of their own
  if (k >= 32 && k <= 127) return {0, key_class::data_character, code};
  if (int letter = alt_letter(k)) {
    // Actions run from 71 for Alt-A to 96 for Alt-Z, with client codes 201 to 226.
    auto action = static_cast<KC>(70 + letter);
    return {action, 0, static_cast<KC>(action + 130)};
  }
  if (k >= 173 && k <= 182) {  // F1-F10
    static constexpr KC actions[] = {1, 2, 3, 21, 5, 6, 7, 8, 30, 12};
    // F4 and F8 end an entry from the start. F9 begins as not allowed, although popup_key has a
    // case for it.
    KC cls = (k == 176 || k == 180) ? key_class::ends : 0;
    return {actions[k - 173], cls, static_cast<KC>(k - 42)};
  }
  // Subtracting 157 here and in the next two groups makes their actions one run, 41 to 70. Alt-F9,
  // code 226, gets 69, the value of action::alt_f9.
  if (k >= 198 && k <= 207)  // Shift-F1 to Shift-F10
    return {static_cast<KC>(k - 157), k == 198 ? key_class::popup : KC{0}, static_cast<KC>(k - 47)};
  if (k >= 208 && k <= 217) return {static_cast<KC>(k - 157), 0, static_cast<KC>(k - 37)};  // Ctrl-F1..F10
  if (k >= 218 && k <= 227) {                                                             // Alt-F1..F10
    KC cls = (k == 224 || k == 226 || k == 227) ? key_class::popup : 0;
    return {static_cast<KC>(k - 157), cls, static_cast<KC>(k + 13)};
  }
  if (k >= 228 && k <= 233) return {static_cast<KC>(k - 206), 0, static_cast<KC>(k - 47)};  // Ctrl-PrtSc..Home
  if (k >= 234 && k <= 243) return {static_cast<KC>(k - 203), 0, static_cast<KC>(k + 7)};   // Alt-1..Alt-0
  return {0, 0, spare_client_code(k)};
}

void init_key_table(const Resident& r) {
  // Rewrites the whole table, so class changes made by KS are lost if this runs again.
  for (int k = 0; k < 256; ++k) {
    KeyEntry e = initial_key_entry(k);
    std::uint16_t at = entry_at(k);
    r.set_u8(at, e.action);
    r.set_u8(static_cast<std::uint16_t>(at + 1), e.key_class);
    r.set_u8(static_cast<std::uint16_t>(at + 2), e.client_code);
  }
}

KeyEntry key_entry(const Resident& r, int key_code) {
  std::uint16_t at = entry_at(key_code);
  return {r.u8(at), r.u8(static_cast<std::uint16_t>(at + 1)), r.u8(static_cast<std::uint16_t>(at + 2))};
}

void set_key_class(const Resident& r, int key_code, std::uint8_t cls) {
  // Only the middle byte changes; KS can therefore still find the key by its action later.
  r.set_u8(static_cast<std::uint16_t>(entry_at(key_code) + 1), cls);
}

}  // namespace qv::ksc
