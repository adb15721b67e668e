/*
 * Runs the record operations through one shared record and one key buffer per table. After a read,
 * read_done marks the record as on file and keeps its id in the key buffer, which later lets a
 * typed-over id be put back or the same record be found again. Lookups take the id from the
 * table's record, so it must be set there first, and a successful read replaces what the record
 * held.
 */
#include "records/table_operations.h"

#include <cstring>
#include <string>

namespace qv::records {

using namespace db;

namespace {

db_file& row(int table) { return db_files[static_cast<std::size_t>(table)]; }

// The characters of the table's id key (5, or 10 for the last-poll key).
std::size_t key_width(int table) { return static_cast<std::size_t>(row(table).keys[0].seg_length[0]); }

std::string key_text(int table) {
  const db_file& f = row(table);
  return get_text({f.key_buffer, f.key_buffer_size}, 0, f.key_buffer_size);
}

// After a record was read into the table's record: it is the record on file.
void read_done(int table) {
  row(table).new_record = 0;
  db_keep_key(table);
}

int show_failure(int step, int status, int table) {
  report_db_error(step, static_cast<io_status>(status), row(table).base_name);
  return kDbFailed;
}

int read_end(int table, bool last) {
  const db_file& f = row(table);
  io_status st = last ? last_rec(f.slot, table_record(table)) : first_rec(f.slot, table_record(table));
  // Each end keeps to the status of its own direction, so db_step can tell an end of the table
  // from a real failure by comparing with a single value.
  if (last && st == IOTOF) st = IOEOF;
  if (!last && st == IOEOF) st = IOTOF;
  if (st == IOGOOD) read_done(table);
  return st;
}

}  // namespace

int db_open(int table) { return db_open_file(table, 1, 1); }

int db_first(int table) { return read_end(table, false); }
int db_last(int table) { return read_end(table, true); }

int db_step(int table, int n) {
  const db_file& f = row(table);
  const bool forwards = n > 0;
  const int steps = n < 0 ? -n : n;
  // With n = 5 and two records ahead, the third read meets the end and the result is 2; n = 0
  // reads nothing and gives 0.
  for (int done = 0; done < steps; ++done) {
    const io_status st = forwards ? next_rec(f.slot, table_record(table)) : prev_rec(f.slot, table_record(table));
    if (st == IOGOOD) {
      read_done(table);
      continue;
    }
    const io_status end = forwards ? IOEOF : IOTOF;
    if (st != end) return show_failure(STEP_LOCATION, st, table);
    // At the end: the end record is read again, so the record is whole and current.
    const int again = forwards ? db_last(table) : db_first(table);
    if (again == IOGOOD || again == end) return done;
    return show_failure(STEP_LOCATION, again, table);
  }
  return steps;
}

int db_find(std::string_view id, int table) {
  db_file& f = row(table);
  int result = 1;
  if (id.size() <= key_width(table)) {
    db_set_key(table, id);
    // find_rec runs only when the key is known to exist; otherwise the result stays 1, as it does
    // for an id too long to be put into the record.
    if (check_dup(f.slot, table_record(table), 1) == IODUP) result = find_rec(f.slot, table_record(table));
  }
  if (result == 0) {
    db_keep_key(table);
  } else {
    db_set_key(table, key_text(table));
  }
  return result;
}

int db_probe(int table) {
  db_file& f = row(table);
  if (check_dup(f.slot, table_record(table), 1) == IOGOOD) return 1;
  const io_status st = find_rec(f.slot, table_record(table));
  if (st == IOGOOD) read_done(table);
  f.new_record = 0;
  return IODUP;
}

int db_save(int table) {
  db_file& f = row(table);
  io_status st = IOGOOD;
  if (f.new_record) {
    // When the id is taken, db_probe has already read the stored record over the typed one, so
    // add_rec must not run after it.
    st = db_probe(table) == IODUP ? IODUP : add_rec(f.slot, table_record(table));
  } else {
    st = update_rec(f.slot, table_record(table));
  }
  if (st) return show_failure(STEP_UPDATE, st, table);
  read_done(table);
  return 0;
}

int db_put_last_poll(std::string_view key) {
  db_file& f = row(QVLASTPL);
  const byte_span rec = table_record(QVLASTPL);
  put_text(rec, 0, f.key_buffer_size, key);
  // Only the key's existence is checked, without find_rec, because reading the old record would
  // overwrite the 92 result bytes about to be stored.
  const io_status st = check_dup(f.slot, rec, 1) == IODUP ? update_rec(f.slot, rec) : add_rec(f.slot, rec);
  if (st) return show_failure(STEP_UPDATE, st, QVLASTPL);
  read_done(QVLASTPL);
  return 0;
}

int db_delete(int table) {
  db_file& f = row(table);
  if (f.new_record) {
    f.new_record = 0;
    // An empty key buffer means there is no earlier record to return to, so the first record is
    // read instead.
    if (f.key_buffer[0] != 0) {
      db_set_key(table, key_text(table));
      if (find_rec(f.slot, table_record(table)) == IOGOOD) {
        read_done(table);
        return 0;
      }
    }
    return db_read_first(table) ? kDbFailed : 0;
  }
  // DELETE removes only the locked record, and every save ends unlocked: the record is read
  // again (which locks it) so that it is really the one removed.
  db_set_key(table, key_text(table));
  io_status st = find_rec(f.slot, table_record(table));
  if (st == IOGOOD) st = delete_rec(f.slot, table_record(table));
  if (st) return show_failure(STEP_UPDATE, st, table);
  int moved = db_step(table, +1);
  if (moved == 0) moved = db_step(table, -1);
  if (moved == kDbFailed) return kDbFailed;
  // No step in either direction means at most one record is left, and the table is started again
  // from its first record.
  if (moved == 0) return db_read_first(table) ? kDbFailed : 0;
  return 0;
}

}  // namespace qv::records
