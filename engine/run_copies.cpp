#include "engine/run_copies.h"

#include "records/db_tables.h"

namespace qv::engine {
namespace {

// The table's current record, or nothing before the tables are set up.
template <typename Record>
bool current(int table, Record& rec) {
  const byte_span bytes = records::table_record(table);
  if (bytes.size() < Record::size) return false;
  rec = Record::decode(bytes);
  return true;
}

}  // namespace

void load_store(store_call& run) {
  records::store_record rec;
  if (!current(records::QVSTORES, rec)) return;
  run.id = rec.id;
  run.name = rec.name;
  run.voice_phone = rec.voice;
  run.modem_phone = rec.mod_phone;
  run.contact = rec.contact;
  run.port_name = rec.port;
  run.connection = rec.connect;
  run.baud_rate = rec.baud_rate;
  run.parity = rec.parity;
  // The record holds them as numbers, the run as digits.
  run.data_bits = static_cast<char>(rec.data_bits + '0');
  run.stop_bits = static_cast<char>(rec.stop_bits + '0');
}

void load_file_list(file_list_run& run) {
  records::file_list_record rec;
  if (!current(records::QVFLISTS, rec)) return;
  run.id = rec.id;
  run.name = rec.name;
  for (std::size_t i = 0; i < run.rows.size(); ++i) {
    const records::file_row& from = rec.sr[i];
    file_list_row& to = run.rows[i];
    to.source = from.first_name;
    // A row without a second name keeps its name at the other end.
    to.destination = from.second_name[0] != '\0' ? from.second_name : from.first_name;
    to.required = from.required;
  }
}

void load_activity(activity_run& run) {
  records::activity_record rec;
  if (!current(records::QVACTIVS, rec)) return;
  run.id = rec.id;
  run.name = rec.name;
  run.start_time = rec.beg_time;
  run.log_name = rec.log_name;
  run.timeout = rec.timeout;
  run.retries = rec.retries;
  for (std::size_t i = 0; i < run.rows.size(); ++i) {
    run.rows[i].store_id = rec.sr[i].store_id;
    run.rows[i].send_list = rec.sr[i].send_id;
    run.rows[i].receive_list = rec.sr[i].recv_id;
  }
}

}  // namespace qv::engine
