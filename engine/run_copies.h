// The run copies of the polling engine: the store being called, the file list being moved and
// the activity being run, copied out of their database records into the form a run works on.
// They live in the engine state (engine_state.h) and are overwritten by each run and call.
#pragma once

#include <array>
#include <cstdint>

#include "records/record_layouts.h"

namespace qv::engine {

using records::text_field;

struct store_call {
  text_field<6> id{};
  text_field<31> name{};
  text_field<16> voice_phone{};
  text_field<16> modem_phone{};
  text_field<31> contact{};
  text_field<16> port_name{};   // "COM1" ...
  char connection = 0;          // yes (is_yes): a direct cable, else a modem
  std::int32_t baud_rate = 0;
  char data_bits = 0;           // the digit "7" or "8"
  char parity = 0;              // N, O or E
  char stop_bits = 0;           // the digit "1" or "2"
  records::last_poll_result results{};  // this call's results
};

struct file_list_row {
  text_field<26> source{};
  text_field<26> destination{};
  char required = 0;
};

struct file_list_run {
  text_field<6> id{};
  text_field<26> name{};
  std::int16_t files_done = 0;  // the counters of the last list transfer
  std::int32_t bytes_done = 0;
  std::array<file_list_row, 150> rows{};
};

struct activity_row {
  text_field<6> store_id{};     // empty: the row is not used
  text_field<6> send_list{};
  text_field<6> receive_list{};
  std::int16_t send_status = 0;
  std::int16_t receive_status = 0;
  std::int16_t call_status = 0;
};

struct activity_run {
  text_field<6> id{};
  text_field<31> name{};
  text_field<6> start_time{};   // "HH:MM" or "ASAP"
  text_field<26> log_name{};
  std::int16_t timeout = 0;     // seconds
  std::int16_t retries = 0;
  std::int16_t status = 0;      // the activity status of the run
  records::last_poll_result results{};  // the activity's totals
  std::array<activity_row, 150> rows{};
};

// Each copies the record that the table's last read left in its record area (db_find) into
// the run copy; what the record does not hold (results, statuses, counters) is left as it is.
void load_store(store_call& run);
void load_file_list(file_list_run& run);
void load_activity(activity_run& run);

}  // namespace qv::engine
