// The polling program's four database tables: their names, field and key definitions, the
// record area holding each table's current record, and the start, opening and stop of the
// database. Tables are named by their number in db_files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "database/database.h"
#include "records/record_layouts.h"

namespace qv::records {

enum db_table : int { QVSTORES = 0, QVFLISTS = 1, QVACTIVS = 2, QVLASTPL = 3 };
inline constexpr int kTableCount = 4;
inline constexpr int kRecordAreaSize = static_cast<int>(store_record::size + file_list_record::size +
                                                       activity_record::size + last_poll_record::size);
static_assert(kRecordAreaSize == 13607);

// What a table operation returns after it reported a database failure.
inline constexpr int kDbFailed = -999;

struct db_file {
  const char* base_name;
  std::int16_t record_length;
  std::int16_t slot;  // the layer's slot, -1 while closed
  db::field_definition* fields;
  const db::key_definition* keys;
  std::uint8_t* key_buffer;  // the id of the record last read or saved, zero-filled
  std::int16_t new_record;   // 0 on file, 1 table empty, 2 a new id typed
  std::uint8_t* record;      // into the record area
  std::size_t key_buffer_size;
};

extern std::array<db_file, kTableCount> db_files;

// The record of a table as bytes (empty before db_init).
byte_span table_record(int table);

// Steps of a failed database operation, as the database error box names them.
enum db_error_step : int { STEP_CREATION = 0, STEP_OPEN = 1, STEP_POSITION = 2, STEP_LOCATION = 3, STEP_UPDATE = 4 };
// The steps by number: "creation", "open", "position", "location", "update".
extern const char* const db_error_steps[5];

// Reports a failed database step with its io_status and the table's base name. The screen layer
// registers the database error box here; until then the report goes to standard error.
using db_error_reporter = void (*)(int step, db::io_status status, const char* base_name);
void set_db_error_reporter(db_error_reporter reporter);
void report_db_error(int step, db::io_status status, const char* base_name);

// The folder the tables live in (empty: the current folder).
void set_db_folder(const std::filesystem::path& folder);
std::filesystem::path db_folder();

// db_install, then the record area (13607 bytes, zero-filled) and the layer's two work
// buffers; each row of db_files points at its record. 0, or 1 when memory runs out.
int db_init();
// The engine under database identifier 1, then db_set_offsets.
void db_install();
// The program-record offsets of every field into the field definitions.
void db_set_offsets();
// Closes the four tables and frees the work buffers and the record area.
void db_shutdown();

std::string db_data_name(int table);   // "QVSTORES.DAT"
std::string db_index_name(int table);  // "QVSTORES.IDX"

// The path of a table's base name in the database folder.
std::string db_path(int table);

void db_close(int table);
void db_close_all();

// Zeroes the id at the start of the table's record (11 bytes for QVLASTPL, else 6) and copies
// text into it, cut to that width.
void db_set_key(int table, std::string_view text);

// Copies the id of the table's record (its current key) into the table's key buffer.
void db_keep_key(int table);

// 1 when a file of that name is in the folder (found without regard to case).
int file_exists(const std::string& path);

// Creates a table's two files empty when both are missing; 0 when both exist. When exactly one
// exists nothing is created or deleted and the failure is reported (IOIDXOPEN when the index is
// missing, IODATOPEN when the data file is). Returns 0 or the failing status.
int db_create(int table);
// Reads the first record into the table's record (an empty table: new-record flag 1 and the
// record's first byte 0). 0 or kDbFailed.
int db_read_first(int table);
// Opens a table (created first when its files are missing), then reads its first record unless
// the flags create it anew. 0 or kDbFailed after the failure was reported.
int db_open_file(int table, int open_flags, int identifier);
// The four tables in order, stopping at the first failure.
int db_open_each(int open_flags, int identifier);
int db_open_all();

}  // namespace qv::records
