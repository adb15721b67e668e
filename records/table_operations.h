// The operations that every other part of the polling program uses on the four tables: open,
// read by id, step, save, delete and the storing of a last-poll record. A table operation
// that meets a database failure reports it itself (the database error box: step, io_status,
// base name) and returns kDbFailed (-999); callers only test for it.
//
// Each table's record (db_files, db_tables.h) holds the record last read, saved or typed; its
// key buffer the id of the record last read or saved; its new-record flag 0 when the record
// is on file, 1 when the table turned out empty, 2 when a new id was typed.
#pragma once

#include <string_view>

#include "records/db_tables.h"

namespace qv::records {

// db_open_file(table, 1, 1): the store and file-list editors open their tables this way.
int db_open(int table);

// The first or last record in id order into the table's record: first_rec's status with
// IOEOF given as IOTOF, last_rec's with IOTOF given as IOEOF. Nothing is shown. A record read
// becomes the record on file (new-record flag 0, its id in the key buffer).
int db_first(int table);
int db_last(int table);

// Steps |n| records forwards (n > 0) or backwards, stopping at either end of the table (where
// the end record is read again). The number of records stepped, or kDbFailed.
int db_step(int table, int n);

// Reads the record with this id: 0 with it in the table's record (its id in the key buffer),
// or nonzero when it is not on file or the read failed, with the record's id put back from
// the key buffer. An id longer than the table's key is never on file. Nothing is shown.
int db_find(std::string_view id, int table);

// 1 when no record has the id of the table's record; else IODUP (-6) after that record was
// read into the table's record (new-record flag 0).
int db_probe(int table);

// Saves the table's record: a new one is added unless its id is on file (then IODUP is shown
// and the record on file is left in the table's record), one on file is rewritten. 0 or
// kDbFailed.
int db_save(int table);

// Stores the last-poll record under `key` (10 characters and a NUL), whose 92 result bytes
// the caller has placed in the table's record: rewritten when the key is on file, else
// added. 0 or kDbFailed.
int db_put_last_poll(std::string_view key);

// Deletes the record on file that the table's record holds (read again first, so that it is
// the one removed) and moves to the next record, or the previous one when it was the last;
// an unsaved new record is dropped and the record last on file read again. 0 or kDbFailed.
int db_delete(int table);

}  // namespace qv::records
