/*
 * Turns an io_status into text for the operator: zero and small negative values index the table by
 * their negated value, two further codes are tested by name, and anything else, positive values
 * included, gets a fixed text, so the result is never null.
 */
#include "records/db_status_texts.h"

#include "database/io_status.h"

namespace qv::records {

const char* const db_status_texts[34] = {
    "OK",
    "I/O Error",
    "File does not exist",
    "Error opening file",
    "Error positioning index",
    "No index key",
    "Duplicate key",
    "Attempted to position before top of file",
    "Attempted to position after end of file",
    "File locked",
    "File not locked",
    "No succeeding record in index",
    "Error seeking data",
    "Error seeking index",
    "Error writing data",
    "Error writing index",
    "Error reading data",
    "Error reading index",
    "Incompatible version",
    "New version",
    "No logon",
    "Error opening data file",
    "Error opening index file",
    "Invalid field definition",
    "Invalid key definition",
    "Field permanent",
    "Index permanent",
    "Data permanent",
    "File is locked",
    "No server",
    "Configuration error",
    "File table error",
    "Index locked",
    "Index not locked",
};

const char* db_status_text(int io_status) {
  // The range is tested before the sign is turned, which keeps the index within 0 to 33: -6 picks
  // entry 6, "Duplicate key".
  if (io_status <= 0 && io_status >= -33) return db_status_texts[-io_status];
  if (io_status == db::IO_NO_ADMIN) return "No admin";
  if (io_status == db::IOADD) return "Add error";
  return "Unknown error";
}

}  // namespace qv::records
