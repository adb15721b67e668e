// The message and prompt texts that the record forms, the form handlers and the field
// validators show or build sentences from.
#pragma once

namespace qv::records {

enum MessageId : int {
  msg_delete_record = 0,
  msg_delete_line = 1,
  msg_record_on_file = 2,
  msg_save_changes = 3,
  msg_loose_changes = 4,
  msg_quit = 5,
  msg_not_on_file = 6,
  msg_send_list = 7,
  msg_receive_list = 8,
  msg_asap = 9,
  msg_store = 10,
  msg_filelist = 11,
  msg_activity = 12,
  msg_name_blank = 13,
  msg_never_polled = 14,
  msg_event_needs_list = 15,
  msg_bad_baud = 16,
  msg_bad_data_bits = 17,
  msg_bad_device = 18,
  msg_bad_parity = 19,
  msg_bad_filename = 20,
  msg_bad_stop_bits = 21,
  msg_bad_time = 22,
  msg_modem_needs_phone = 23,
  msg_timeout_negative = 24,
  msg_timeout_zero = 25,
  msg_retries_negative = 26,
  msg_time_missing_colon = 27,
  msg_event_needs_store = 28,
  msg_save_before_dup = 29,
  msg_activity_needs_event = 30,
  msg_filelist_needs_file = 31,
  msg_no_store_defaults = 32,
  msg_timeout_too_large = 33,
};

extern const char* const message_table[34];

}  // namespace qv::records
