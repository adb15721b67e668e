/*
 * Prints each record of an open table as text: a heading line with the record's id, then one
 * indented line for each field. dump_table picks the printer for the table, stands on the first
 * record and steps on until the table ends. The printers are not handed a record: each decodes
 * what table_record gives for its own table, so it prints whatever record the last db_first or
 * db_step brought in.
 */
#include "tools/qvdb/table_dump.h"

#include <string>

#include "records/record_layouts.h"
#include "records/status_codes.h"
#include "records/table_operations.h"
#include "tools/qvdb/seed_text.h"

namespace qv::qvdb {

using namespace records;

namespace {

// An empty value leaves the name alone on its line with no padding behind it. Otherwise the name
// is padded to 15 columns so that the values line up.
void field(std::FILE* out, const char* name, const std::string& value) {
  if (value.empty()) std::fprintf(out, "  %s\n", name);
  else std::fprintf(out, "  %-15s %s\n", name, value.c_str());
}

std::string or_dash(const std::string& s) { return s.empty() ? "-" : s; }

void print_store(std::FILE* out) {
  const store_record r = store_record::decode(table_record(QVSTORES));
  std::fprintf(out, "store %s\n", text_of(r.id).c_str());
  field(out, "name", text_of(r.name));
  field(out, "voice", text_of(r.voice));
  field(out, "mod_phone", text_of(r.mod_phone));
  field(out, "contact", text_of(r.contact));
  field(out, "port", text_of(r.port));
  // The cast hands char_text a plain byte from 0 to 255, so a character with the high bit set does
  // not arrive as a negative number.
  field(out, "connect", char_text(static_cast<std::uint8_t>(r.connect)));
  field(out, "baud_rate", std::to_string(r.baud_rate));
  field(out, "data_bits", std::to_string(r.data_bits));
  field(out, "parity", char_text(static_cast<std::uint8_t>(r.parity)));
  field(out, "stop_bits", std::to_string(r.stop_bits));
}

void print_file_list(std::FILE* out) {
  const file_list_record r = file_list_record::decode(table_record(QVFLISTS));
  std::fprintf(out, "filelist %s\n", text_of(r.id).c_str());
  field(out, "name", text_of(r.name));
  for (const file_row& row : r.sr) {
    const std::string first = text_of(row.first_name), second = text_of(row.second_name);
    // A row without a first name is passed over, and the rows after it are still looked at.
    if (first.empty()) continue;
    field(out, "file", first + "  " + (second == first ? "<same>" : or_dash(second)) + "  " +
                           char_text(static_cast<std::uint8_t>(row.required)));
  }
}

void print_activity(std::FILE* out) {
  const activity_record r = activity_record::decode(table_record(QVACTIVS));
  std::fprintf(out, "activity %s\n", text_of(r.id).c_str());
  field(out, "name", text_of(r.name));
  field(out, "beg_time", text_of(r.beg_time));
  field(out, "log_name", text_of(r.log_name));
  field(out, "timeout", std::to_string(r.timeout));
  field(out, "retries", std::to_string(r.retries));
  for (const event_row& row : r.sr) {
    const std::string ids[] = {text_of(row.store_id), text_of(row.send_id), text_of(row.recv_id)};
    // A row is dropped when all three ids are empty. With one set it is printed, a dash holding
    // the place of an empty one: S1, empty and R1 give "S1  -  R1".
    if (ids[0].empty() && ids[1].empty() && ids[2].empty()) continue;
    field(out, "event", or_dash(ids[0]) + "  " + or_dash(ids[1]) + "  " + or_dash(ids[2]));
  }
}

std::string trimmed(const std::string& s) {
  const auto e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

void print_last_poll(std::FILE* out) {
  const last_poll_record r = last_poll_record::decode(table_record(QVLASTPL));
  // The key holds two ids end to end, the first in five characters filled up with blanks: "AB
  // XYZ" prints as AB and XYZ. The size is tested below because substr(5) throws on a key shorter
  // than that.
  const std::string key = text_of(r.ids);
  std::fprintf(out, "lastpoll %s %s\n", or_dash(trimmed(key.substr(0, 5))).c_str(),
               or_dash(trimmed(key.size() > 5 ? key.substr(5) : "")).c_str());
  const last_poll_result& p = r.lp;
  field(out, "start_date", std::to_string(p.start_date));
  field(out, "start_time", text_of(p.start_time));
  field(out, "end_date", std::to_string(p.end_date));
  field(out, "end_time", text_of(p.end_time));
  field(out, "files_received", std::to_string(p.files_received));
  field(out, "bytes_received", std::to_string(p.bytes_received));
  field(out, "files_sent", std::to_string(p.files_sent));
  field(out, "bytes_sent", std::to_string(p.bytes_sent));
  field(out, "activity_id", text_of(p.activity_id));
  field(out, "result", std::to_string(p.result) + " " + status_text(p.result));
}

}  // namespace

int dump_table(int table, std::FILE* out) {
  // A table number that is none of the first three falls to print_last_poll.
  void (*print)(std::FILE*) = table == QVSTORES   ? print_store
                              : table == QVFLISTS ? print_file_list
                              : table == QVACTIVS ? print_activity
                                                  : print_last_poll;
  const int first = db_first(table);
  if (first == db::IOTOF) return 0;  // an empty table
  if (first != 0) {
    report_db_error(STEP_POSITION, static_cast<db::io_status>(first), db_files[static_cast<std::size_t>(table)].base_name);
    return kDbFailed;
  }
  // db_first already stands on a record, so printing comes before stepping; the other order would
  // lose the first record.
  for (;;) {
    print(out);
    const int moved = db_step(table, 1);
    if (moved == kDbFailed) return kDbFailed;
    if (moved == 0) return 0;
  }
}

}  // namespace qv::qvdb
