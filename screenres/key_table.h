// The key table: per key code 0-255 (made from a BIOS key word) three bytes: the key's
// action (also the reply code a client receives), its class while keys are read (0 not
// allowed, 1 ends an entry without validation, 2 ends it with validation, 3 editing key,
// 7 data character, 8 pop-up key) and the client code IK returns.
#pragma once

#include <cstdint>

#include "screenres/resident.h"

namespace qv::ksc {

namespace key_class {
inline constexpr std::uint8_t not_allowed = 0;
inline constexpr std::uint8_t ends = 1;
inline constexpr std::uint8_t validates = 2;
inline constexpr std::uint8_t editing = 3;
inline constexpr std::uint8_t data_character = 7;
inline constexpr std::uint8_t popup = 8;
}  // namespace key_class

inline constexpr std::uint8_t key_f9 = 181;

// The actions the resident itself acts on, as the initial table gives them to keys.
namespace action {
inline constexpr int end_entry = 0;  // Ctrl-Enter among the editing keys
inline constexpr int f8 = 8, tab = 9, left = 10, right = 11, f10 = 12, pgup = 14, pgdn = 15, up = 16, down = 17;
inline constexpr int esc = 18, f9 = 30, alt_f9 = 69;
inline constexpr int backspace = 101, insert = 104, clear = 105, clear_end = 106, erase = 107;
}  // namespace action

struct KeyEntry {
  std::uint8_t action = 0;
  std::uint8_t key_class = 0;
  std::uint8_t client_code = 0;
};

// The table as the resident starts with it.
KeyEntry initial_key_entry(int key_code);
void init_key_table(const Resident& r);
KeyEntry key_entry(const Resident& r, int key_code);
void set_key_class(const Resident& r, int key_code, std::uint8_t key_class);

}  // namespace qv::ksc
