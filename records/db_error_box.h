// The database error box: the form "db_error" filled with a failed step, its io_status and
// the table's base name, shown until Escape.
#pragma once

#include <array>
#include <cstdint>

#include "records/form_buffers.h"

namespace qv::records {

// The form's record: error number (i16) at 0, status text char[46] at 2, file name char[52]
// at 48, step text char[22] at 100.
inline constexpr std::size_t db_error_record_size = form_size::db_error;
extern std::array<std::uint8_t, db_error_record_size> db_error_record;

// Shows the box; returns 1. The form is read from the screen library at the first call and
// kept for the rest of the run.
int show_db_error(int step, int io_status, const char* file_name);

// Connects the database to the screen: show_db_error becomes the reporter of the table
// operations' failures, and a fatal screen error closes the tables and frees the record
// buffers (db_shutdown) before the program ends.
void register_screen_hooks();

}  // namespace qv::records
