// The seed text that qvdb reads: stores, file lists and activities, one record after another.
//
//   # a comment; blank lines are skipped
//   store 007                      a record: its kind and id (a store id of one or two digits
//     name      Harbour Street     is filled to three), then its fields, one per line: the
//     port      COM1               field name, blanks, the value (the rest of the line)
//     connect   Y
//   filelist SEND1
//     name      Prices out
//     file      PRICES.DAT                   a row: hub name, store name ("-" or "<same>":
//     file      MSG.#  MSG.TXT  Y            the same as the hub name), required flag
//   activity NIGHT
//     beg_time  ASAP
//     event     007  SEND1  RECV1            a row: store id, send list, receive list ("-": none)
//
// Store fields: name, voice, mod_phone, contact, port, connect, baud_rate, data_bits, parity,
// stop_bits. File-list fields: name, file. Activity fields: name, beg_time, log_name,
// timeout, retries, event. A field the text leaves out keeps what the record on file holds,
// or, for a new record, what the form gives a new record (the line settings, log name,
// time-out and retries of the settings file). Rows given replace all the record's rows. Ids,
// ports and parity are taken in capitals, as the forms take them. A character value that is
// not printable is written \xNN.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::qvdb {

struct seed_field {
  std::string name, value;
  int line = 0;
};

struct seed_record {
  int table = 0;  // 0 stores, 1 file lists, 2 activities
  std::string id;
  int line = 0;
  std::vector<seed_field> fields;
};

struct seed_text {
  std::vector<seed_record> records;
  std::string error;  // "line N: ..." for the first fault; records are then incomplete
};

// Reads a seed text; every value is checked against its form field.
seed_text parse_seed(const std::string& text);

// Puts a record's fields into its editor's form buffer (which holds the record on file, or a
// new record's defaults); rows given replace the buffer's rows. Empty, or what is wrong.
std::string apply_fields(const seed_record& r, std::span<std::uint8_t> buffer);

// Sets one field of a settings record (the layout of setup_record): port, connect, baud_rate,
// data_bits, parity, stop_bits, log_name, timeout or retries, checked as a seed value is.
// Empty, or what is wrong.
std::string apply_setting(const std::string& name, const std::string& value, std::span<std::uint8_t> setup);

// A byte as a seed text writes it: the character, or \xNN when it is not printable.
std::string char_text(std::uint8_t c);

}  // namespace qv::qvdb
