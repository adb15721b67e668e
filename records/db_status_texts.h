// The operator's texts of the record database's io_status values.
#pragma once

namespace qv::records {

// Indexed by the absolute value of the io_status, 0 .. 33.
extern const char* const db_status_texts[34];

// The text of an io_status: the table for 0 .. -33, "No admin" for -80, "Add error" for -90,
// "Unknown error" for every other value.
const char* db_status_text(int io_status);

}  // namespace qv::records
