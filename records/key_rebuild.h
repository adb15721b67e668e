// The key rebuild that start-up runs for "/r": each table's data file is moved to its save
// file (the base name with ".RND"), the table is created anew and every live record of the
// save file is added back, which builds every key again.
//
// Live records: when the old index opens, every place on its deleted-record chain is left
// out and every other record kept; when it cannot be read, bad_record's byte test decides.
// Nothing is lost: the save file is deleted only after every record was added back; after a
// failure the records stay in the save file, the partly built table is removed, and the next
// rebuild starts again from the save file. A save file is never deleted or overwritten while
// the table also has records: that table is refused.
#pragma once

namespace qv::records {

// Results of db_rebuild beside 0 and kDbFailed, with the step each failed on.
inline constexpr int rebuild_index_failed = -1;    // "index creation"
inline constexpr int rebuild_open_failed = -2;     // "opening temp file"
inline constexpr int rebuild_rename_failed = -3;   // "renaming data file"
inline constexpr int rebuild_read_failed = -4;     // "reading temp file"
extern const char* const rebuild_steps[4];

// Rebuilds one table; `count` is the number of records added back. 0, -1 to -4 (shown as
// "Reindex of %s failed on %s."), or kDbFailed (a database failure, shown in its box).
int db_rebuild(int table, int& count);

// 1 (skip) or 0 (keep) for a record of a save file whose index cannot be read: skipped when
// byte 0 is 0, or when one of bytes 0, 1 and 2 is 1 to 31 or 123 to 255 (a deleted place
// begins with its 32-bit chain link; a record with an id of printable characters).
int bad_record(const unsigned char* record);

// Rebuilds the four tables in a window that counts the records of each, stopping at the first
// failure; waits for Enter. 0 when all four succeeded, else kDbFailed.
int db_rebuild_all();

}  // namespace qv::records
