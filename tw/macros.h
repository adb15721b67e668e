// The macros of tw: one 1024-byte block in the resident data, `macro_block`, which is also
// the content of a macro table file (".MAC"), byte for byte:
//
//   MACRO_HDR, 5 bytes:
//     +0  macro_type    1 a macro, 0 the free header that ends the chain
//     +1  macro_key     word: low byte the scan code of the key's press, high byte the
//                       shift flags (right Shift 01h, left Shift 02h, Ctrl 04h, Alt 08h)
//                       plus 80h for a key the keyboard sends with E0h; 0 is no key
//     +3  macro_length  word: for a macro, the bytes of key words that follow (two per
//                       key, character then scan code, as INT 16h gives them, command
//                       words included); for the free header, the bytes after it to the
//                       end of the block (0400h in a block where no macro was ever closed)
//   headers back to back from the block's first byte, each macro's followed by its words;
//   after the free header nothing is significant.
//
// `last_macro` (an offset in the segment) is the free header's place, except while a macro
// is being built: then it is that macro's header, which took the free header's place, and
// closing the macro writes a free header after it. No walk leaves the block, and a table
// read from a file replaces the block only once it has been checked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/pc/machine.h"
#include "tw/tw_data.h"

namespace qv::tw {

inline constexpr std::uint16_t macro_hdr_size = 5;
// tw_error for a file that is no macro table: "Invalid data".
inline constexpr std::uint16_t not_a_table = 0x0D;

// The header of the macro bound to `key`, or nullopt; with nullopt for a key other than 0,
// `last_macro` is set to the free header.
std::optional<std::uint16_t> find_macro(const TwData& d, std::uint16_t key);
// From INT 9, for a press while idle: starts the macro bound to `key`; false when none is.
bool test_macro(pc::Machine& m, const TwData& d, std::uint16_t key);
// The next word of the macro being played, or FFFFh after its last.
std::uint16_t read_macro_key(const TwData& d);
// At an activation in MACRO_PLAY: as many words into the BIOS ring as it takes.
void macro_play(pc::Machine& m, const TwData& d);
// At the activation in MACRO_INIT: captures the macro key and opens its macro.
void init_macro_record(pc::Machine& m, const TwData& d);
// Appends a word to the macro being built; false, changing nothing, when the word and the
// free header after it would not both fit.
bool write_macro_key(const TwData& d, std::uint16_t word);
// Inside INT 16h in MACRO_RECORD: appends the key just read; a full block ends the recording.
void macro_record(pc::Machine& m, const TwData& d);
// Closes the macro being built (an empty one is removed), with three pips.
void clean_up_macro(pc::Machine& m, const TwData& d);
// Removes the macro bound to `key`, if there is one, closing the gap.
void delete_old_macro(const TwData& d, std::uint16_t key);

// Waits in GET_MACRO_KEY for the next key pressed (INT 9 captures it), then sets `back`.
std::uint16_t capture_macro_key(pc::Machine& m, const TwData& d, Mode back);
// Removes the key's old macro and opens a new one for it at the free header; false when the
// block has no room left for a macro.
bool open_macro(const TwData& d, std::uint16_t key);

// A table as read from a file: the offset of its free header in the block, or nullopt when
// it is no table (a type other than 0 and 1, an odd length, a macro that runs past the end,
// no free header inside the block).
std::optional<std::uint16_t> check_macro_table(std::span<const std::uint8_t, 1024> table);
// Reads the table file named in `d`'s `filename` into its `table_scratch` and checks it:
// the free header's offset, or nullopt with `tw_error` set (not_a_table for a file that is
// short or no table).
std::optional<std::uint16_t> read_macro_table(pc::Machine& m, const TwData& d);
// Puts the checked table in `from`'s `table_scratch` into `to`'s block; `last_macro` at its
// free header.
void install_macro_table(const TwData& to, const TwData& from, std::uint16_t free_header);
// Writes the 1024 bytes at `table` of `d` to a new file named in its `filename`; `tw_error`
// says how it went.
void write_macro_table(pc::Machine& m, const TwData& d, Area table);

}  // namespace qv::tw
