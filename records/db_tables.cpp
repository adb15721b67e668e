/*
 * Manages the tables through one row each in db_files, which ties a base name to its fields, keys,
 * record memory and open slot. db_init must run first: it fills in the field offsets and gives
 * each row its part of one record area. db_open_file then creates the files if both are absent,
 * opens them and normally reads the first record. A slot below zero means closed, and a null
 * record means not initialised. Failures in creating, opening and first reading go to
 * report_db_error, which uses the installed reporter or standard error.
 */
#include "records/db_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "records/db_status_texts.h"

namespace qv::records {

using namespace db;

namespace {

// The offsets start at zero and are filled by db_set_offsets, whose lists follow the order of
// these entries. An entry added, removed or moved here needs the same change there, and in the
// loop count. The null name ends the list.
field_definition store_fields[] = {
    {"id", FT_TEXT, 6, 0, {0, 0}},         {"name", FT_TEXT, 31, 0, {0, 0}},
    {"voice", FT_TEXT, 16, 0, {0, 0}},     {"mod_phone", FT_TEXT, 16, 0, {0, 0}},
    {"contact", FT_TEXT, 31, 0, {0, 0}},   {"port", FT_TEXT, 16, 0, {0, 0}},
    {"connect", FT_TEXT, 1, 0, {0, 0}},    {"baud_rate", FT_INT32, 4, 0, {0, 0}},
    {"data_bits", FT_INT16, 2, 0, {0, 0}}, {"parity", FT_TEXT, 1, 0, {0, 0}},
    {"stop_bits", FT_INT16, 2, 0, {0, 0}}, {"enable", FT_TEXT, 31, 0, {0, 0}},
    {"disalbe", FT_TEXT, 31, 0, {0, 0}},   {"serial", FT_TEXT, 11, 0, {0, 0}},
    {"trov", FT_TEXT, 50, 0, {0, 0}},      {nullptr, 0, 0, 0, {0, 0}}};

field_definition file_list_fields[] = {{"id", FT_TEXT, 6, 0, {0, 0}},
                                       {"name", FT_TEXT, 26, 0, {0, 0}},
                                       {"trov", FT_TEXT, 50, 0, {0, 0}},
                                       {"sr", FT_TEXT, 9150, 0, {0, 0}},
                                       {nullptr, 0, 0, 0, {0, 0}}};

field_definition activity_fields[] = {
    {"id", FT_TEXT, 6, 0, {0, 0}},       {"name", FT_TEXT, 31, 0, {0, 0}},
    {"beg_time", FT_TEXT, 6, 0, {0, 0}}, {"log_name", FT_TEXT, 26, 0, {0, 0}},
    {"timeout", FT_INT16, 2, 0, {0, 0}}, {"retries", FT_INT16, 2, 0, {0, 0}},
    {"trov", FT_TEXT, 50, 0, {0, 0}},    {"sr", FT_TEXT, 3900, 0, {0, 0}},
    {nullptr, 0, 0, 0, {0, 0}}};

field_definition last_poll_fields[] = {
    {"ids", FT_TEXT, 11, 0, {0, 0}}, {"lp", FT_TEXT, 92, 0, {0, 0}}, {nullptr, 0, 0, 0, {0, 0}}};

key_definition store_keys[] = {{1, 1, {0}, {5}, {0}},
                               {1, 1, {0}, {10}, {13}},
                               {-1, 0, {0}, {0}, {0}}};
key_definition id_keys[] = {{1, 0, {0}, {5}, {0}}, {-1, 0, {0}, {0}, {0}}};
key_definition last_poll_keys[] = {{1, 0, {0}, {10}, {0}}, {-1, 0, {0}, {0}, {0}}};

// Eleven bytes fit the longest key buffer size in db_files, that of the last-poll table; the other
// tables use 6.
std::uint8_t key_buffers[kTableCount][11];
std::unique_ptr<std::uint8_t[]> record_area;
std::filesystem::path folder;
db_error_reporter reporter = nullptr;

void default_report(int step, io_status status, const char* name) {
  const char* step_text = (step >= 0 && step < 5) ? db_error_steps[step] : "?";
  std::fprintf(stderr, "Database error %d: %s, file %s, step %s\n", status + 500, db_status_text(status), name,
               step_text);
  std::fflush(stderr);
}

// The index is not checked, so callers must pass a table number from 0 to kTableCount - 1.
db_file& row(int table) { return db_files[static_cast<std::size_t>(table)]; }

template <class R>
constexpr std::int16_t length_of = static_cast<std::int16_t>(R::size);

}  // namespace

const char* const db_error_steps[5] = {"creation", "open", "position", "location", "update"};

std::array<db_file, kTableCount> db_files{{
    {"QVSTORES", length_of<store_record>, -1, store_fields, store_keys, key_buffers[0], 0, nullptr, 6},
    {"QVFLISTS", length_of<file_list_record>, -1, file_list_fields, id_keys, key_buffers[1], 0, nullptr, 6},
    {"QVACTIVS", length_of<activity_record>, -1, activity_fields, id_keys, key_buffers[2], 0, nullptr, 6},
    {"QVLASTPL", length_of<last_poll_record>, -1, last_poll_fields, last_poll_keys, key_buffers[3], 0, nullptr, 11},
}};

byte_span table_record(int table) {
  db_file& f = row(table);
  if (!f.record) return {};
  return {f.record, static_cast<std::size_t>(f.record_length)};
}

// A null reporter brings back the report on standard error.
void set_db_error_reporter(db_error_reporter r) { reporter = r; }

void report_db_error(int step, io_status status, const char* name) {
  (reporter ? reporter : default_report)(step, status, name);
}

void set_db_folder(const std::filesystem::path& f) { folder = f; }
std::filesystem::path db_folder() { return folder; }

void db_set_offsets() {
  const int store_off[] = {store_at::id,        store_at::name,      store_at::voice,  store_at::mod_phone,
                           store_at::contact,   store_at::port,      store_at::connect, store_at::baud_rate,
                           store_at::data_bits, store_at::parity,    store_at::stop_bits, store_at::enable,
                           store_at::disalbe,   store_at::serial,    store_at::trov};
  for (int i = 0; i < 15; ++i) store_fields[i].offset = static_cast<std::int16_t>(store_off[i]);
  const int list_off[] = {file_list_at::id, file_list_at::name, file_list_at::trov, file_list_at::sr};
  for (int i = 0; i < 4; ++i) file_list_fields[i].offset = static_cast<std::int16_t>(list_off[i]);
  const int act_off[] = {activity_at::id,      activity_at::name,    activity_at::beg_time, activity_at::log_name,
                         activity_at::timeout, activity_at::retries, activity_at::trov,     activity_at::sr};
  for (int i = 0; i < 8; ++i) activity_fields[i].offset = static_cast<std::int16_t>(act_off[i]);
  last_poll_fields[0].offset = last_poll_at::ids;
  last_poll_fields[1].offset = last_poll_at::lp;
  // The second store key is built on the serial number, so its segment offset follows that field's
  // place in the record.
  store_keys[1].seg_offset[0] = store_at::serial;
}

void db_install() {
  install_driver(1);
  db_set_offsets();
}

int db_init() {
  db_install();
  try {
    // A repeated call reuses the area, but the records in it are zeroed below.
    if (!record_area) record_area = std::make_unique<std::uint8_t[]>(kRecordAreaSize);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  std::memset(record_area.get(), 0, kRecordAreaSize);
  allocate_layer_buffers();
  std::uint8_t* at = record_area.get();
  for (auto& f : db_files) {
    // Records lie one after another in table order, so kRecordAreaSize must cover the sum of the
    // four record lengths.
    f.record = at;
    at += f.record_length;
  }
  return 0;
}

void db_shutdown() {
  // Files are closed first, while the layer's buffers and the records still exist. The record
  // pointers are then cleared so that none is left pointing into the released area.
  db_close_all();
  free_layer_buffers();
  for (auto& f : db_files) f.record = nullptr;
  record_area.reset();
}

std::string db_data_name(int table) { return build_file_names(row(table).base_name).data; }
std::string db_index_name(int table) { return build_file_names(row(table).base_name).index; }

std::string db_path(int table) { return (folder / row(table).base_name).string(); }

void db_close(int table) {
  db_file& f = row(table);
  if (f.slot < 0) return;
  close_file(f.slot);
  f.slot = -1;
}

void db_close_all() {
  for (int t = 0; t < kTableCount; ++t) db_close(t);
}

void db_set_key(int table, std::string_view text) {
  db_file& f = row(table);
  if (!f.record) return;
  // The key goes at the start of the record, padded with zeros or cut to the key buffer size: with
  // size 6, "12" is followed by four zeros and "1234567" keeps "123456".
  std::memset(f.record, 0, f.key_buffer_size);
  std::memcpy(f.record, text.data(), std::min(f.key_buffer_size, text.size()));
}

int file_exists(const std::string& path) { return env().find(path).has_value() ? 1 : 0; }

void db_keep_key(int table) {
  db_file& f = row(table);
  // The old key is cleared even when the table is closed, so no stale key remains.
  std::memset(f.key_buffer, 0, f.key_buffer_size);
  if (f.slot >= 0) extract_key(f.slot, table_record(table), {f.key_buffer, f.key_buffer_size});
}

int db_create(int table) {
  db_file& f = row(table);
  const file_names n = build_file_names(db_path(table));
  const bool have_index = file_exists(n.index), have_data = file_exists(n.data);
  if (have_index && have_data) return 0;
  // Only one half of the pair exists. The status tells which is missing: an index alone gives
  // IODATOPEN, a data file alone IOIDXOPEN.
  if (have_index || have_data) {
    // Never made anew over the one that is there: its records would be lost.
    const io_status st = have_index ? IODATOPEN : IOIDXOPEN;
    report_db_error(STEP_CREATION, st, f.base_name);
    return st;
  }
  init_file("", nullptr, nullptr, 1);
  const int slot = open_file(db_path(table).c_str(), f.record_length, f.keys, f.fields, 34, 1);
  if (slot < 0) {
    report_db_error(STEP_CREATION, static_cast<io_status>(slot), f.base_name);
    return slot;
  }
  // The slot served only to create the files; db_open_file opens them again with the caller's
  // flags.
  close_file(slot);
  return 0;
}

int db_read_first(int table) {
  db_file& f = row(table);
  byte_span rec = table_record(table);
  io_status st = first_rec(f.slot, rec);
  f.new_record = 0;
  // An empty table is not a failure: the row is marked as holding a new record, the record's first
  // byte is cleared and no key is kept.
  if (st == IOEOF || st == IOTOF || st == IONOKEY) {
    f.new_record = 1;
    rec[0] = 0;
    return 0;
  }
  if (st) {
    report_db_error(STEP_POSITION, st, f.base_name);
    return kDbFailed;
  }
  db_keep_key(table);
  return 0;
}

int db_open_file(int table, int open_flags, int identifier) {
  db_file& f = row(table);
  // A table already open is left as it is, whatever flags and identifier are passed.
  if (f.slot >= 0) return 0;
  if (!f.record) {
    report_db_error(STEP_OPEN, IOERROR, f.base_name);
    return kDbFailed;
  }
  // db_create has already reported its failure, so nothing is reported again here.
  if (db_create(table)) return kDbFailed;
  init_file("", nullptr, nullptr, identifier);
  const int slot = open_file(db_path(table).c_str(), f.record_length, f.keys, f.fields, open_flags, identifier);
  if (slot < 0) {
    report_db_error(STEP_OPEN, static_cast<io_status>(slot), f.base_name);
    f.slot = -1;
    return kDbFailed;
  }
  f.slot = static_cast<std::int16_t>(slot);
  // Bit 2 skips the first read: flags 34 contain it (32 + 2), while the 33 of db_open_all does not
  // (32 + 1).
  if (open_flags & 2) return 0;
  // The slot had to be stored before this call, which reads through it. On failure the table is
  // closed again, so a failed open does not leave a slot behind.
  if (db_read_first(table)) {
    db_close(table);
    return kDbFailed;
  }
  return 0;
}

int db_open_each(int open_flags, int identifier) {
  // Stops at the first table that fails; those opened before it stay open.
  for (int t = 0; t < kTableCount; ++t)
    if (int st = db_open_file(t, open_flags, identifier)) return st;
  return 0;
}

int db_open_all() { return db_open_each(33, 1); }

}  // namespace qv::records
