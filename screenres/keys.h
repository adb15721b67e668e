// Keys as requests read them. A BIOS key word (scan code high, character low) becomes a key
// code 0-255: a character 01h-7Fh is itself; a character 00h or E0h gives the scan code +
// 114 for scan codes 0Eh-84h; anything else is 0, no key. The key table gives each code its
// action (the reply a client receives), its class and its client code.
//
// What a key does to a wait (classify_key's result): 0 not allowed, 1 ends without
// validation, 2 ends and validates, 3 editing key, 4 ends with the value cleared, 5 the same
// with "EXIT" shown in the field, 6 the same with "Not processed", 7 data character.
// Requests change this with key-option letters: IN's three at bytes 15-17, CN's at byte 11
// and always "A", DM's and DX's at byte 6.
#pragma once

#include <cstdint>
#include <string>

#include "screenres/key_table.h"
#include "screenres/request.h"

namespace qv::ksc {

namespace key_result {
inline constexpr int not_allowed = 0;
inline constexpr int ends = 1;
inline constexpr int validates = 2;
inline constexpr int editing = 3;
inline constexpr int cleared = 4;
inline constexpr int exit_shown = 5;
inline constexpr int not_processed = 6;
inline constexpr int data_character = 7;
}  // namespace key_result

int normalise_key(std::uint16_t key_word);

// The request's key-option letters.
std::string key_options(const Request& q);
// The key's result in this request's wait; writes the reply field.
int classify_key(const Resident& r, const Request& q, int key_code, bool with_options = true);
// The reply field = the key's action as 2 digits.
void set_reply_code(const Resident& r, const Request& q, int key_code);

// Waits for a key, handling pop-up keys at once and waiting on, until a key of another class
// arrives. `q` is the request waiting, if any.
int wait_data_key(const Resident& r, const Request* q);
// wait_data_key with the cursor at the place in its normal shape; hidden afterwards.
int read_key_at(const Resident& r, const Request* q, int row, int column);
// The pop-up of a pop-up key: F9 during IN says that no lookup is available; Alt-F9 at
// screen level 1 shows the level below until a key is pressed.
void popup_key(const Resident& r, const Request* q, int key_code);

}  // namespace qv::ksc
