// Copies between a table's record (db_files, the record area) and its editor's form buffer
// in the application state, converting where the two differ. Editors are numbered as their
// tables: 0 stores, 1 file lists, 2 activities. None of these touches the screen.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::records {

// The copy modes.
inline constexpr int copy_to_form = 0, copy_to_record = 1, copy_clear = 2;

// Mode 0 record to form, 1 form to record, 2 clear the form (with the settings' defaults).
// Stores: data and stop bits are digits on the form and numbers in the record; the record's
// enable, disalbe, serial and trov fields have no place on the form and are left as they are.
// File lists: a second name equal to the first shows as "<same>"; "<same>" or nothing is
// saved as the first name again; a used row with a blank required flag is saved with "N".
// Activities: the form shows the first 20 characters of the name.
void copy_store(std::span<std::uint8_t> buffer, int mode);
void copy_file_list(std::span<std::uint8_t> buffer, int mode);
void copy_activity(std::span<std::uint8_t> buffer, int mode);

// The copy of an editor in mode 2, 0 or 1, on its buffer in the application state.
void clear_screen_copy(int editor);
void record_to_screen(int editor);
void screen_to_record(int editor);

// Unless keep is nonzero, an id of one or two characters that are all digits becomes three
// characters, filled with "0" on the left ("7" gives "007"); any other id is returned as it is.
std::string normalize_id(std::string_view id, int keep = 0);

// The id held in an editor's form buffer.
std::string buffer_id(int editor);

// 0 when the text equals the id in the editor's form buffer; 1 for an empty text or another
// editor number; otherwise the sign of the texts' comparison.
int cmp_current_id(std::string_view text, int editor);

}  // namespace qv::records
