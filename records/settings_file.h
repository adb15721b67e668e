// The settings file "qvsetup.cfg": this PC's serial line, the store-mode log name, the
// time-out and the retry count, one setup_record (record_layouts.h) and nothing else. The
// settings copy in the application state and the "set_up" form's buffer hold the record in
// the same layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "records/record_layouts.h"

namespace qv::records {

inline constexpr const char* setup_file_name = "qvsetup.cfg";

// Where the settings file is: "qvsetup.cfg" in the program's folder (the tables' folder,
// db_folder), found without regard to case.
std::filesystem::path setup_path();

// Fills the settings copy of the application state from the settings file; a missing,
// unreadable or short file gives the defaults, silently, and nothing is written. A long file
// is read for its first 54 bytes.
void read_setup();

// The accept of the settings form: the "set_up" buffer is written as the new settings file
// and then becomes the settings copy. The file is replaced whole or not at all (a temporary
// file beside it, then a rename); when that fails, the file and the settings copy stay as
// they were, the failure is shown with the file's name and the system's reason, and the
// result is -1. 0 on success.
int write_setup();

// Writes a record as the settings file at `path`, whole or not at all. Empty on success, else
// the reason.
std::string write_setup_file(const std::filesystem::path& path, const setup_record& record);

// F9 on the stores form, and the defaults of a new store: the port, connection, baud rate,
// data bits, parity and stop bits of the settings copy into the stores buffer, byte for byte,
// except the connection, which the form holds as Y or N (its yes test, is_yes).
void setup_to_store_form();
// The same into a buffer of the stores form's layout.
void setup_to_store_form(std::span<std::uint8_t> stores_buffer);

}  // namespace qv::records
