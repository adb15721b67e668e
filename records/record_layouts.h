// The fixed layouts of the four polling tables' records. They are also the records of the data
// files, so every field is encoded and decoded through the byte codecs at the offsets below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace qv::records {

// A fixed-width text field: the text, then NULs (no NUL when it fills the field).
template <std::size_t N>
using text_field = std::array<char, N>;

template <std::size_t N>
std::string text_of(const text_field<N>& f) {
  std::size_t n = 0;
  while (n < N && f[n] != '\0') ++n;
  return std::string(f.data(), n);
}

template <std::size_t N>
void set_text(text_field<N>& f, std::string_view s) {
  f.fill('\0');
  for (std::size_t i = 0; i < N && i < s.size(); ++i) f[i] = s[i];
}

// Field offsets; each layout ends at its record length.
namespace store_at {
inline constexpr int id = 0, name = 6, voice = 37, mod_phone = 53, contact = 69, port = 100,
                     connect = 116, baud_rate = 117, data_bits = 121, parity = 123, stop_bits = 124,
                     enable = 126, disalbe = 157, serial = 188, trov = 199, end = 249;
}
namespace file_row_at {
inline constexpr int first_name = 0, second_name = 26, required = 52, spare = 53, end = 61;
}
namespace file_list_at {
inline constexpr int id = 0, name = 6, trov = 32, sr = 82, end = 82 + 150 * file_row_at::end;
}
namespace event_row_at {
inline constexpr int store_id = 0, send_id = 6, recv_id = 12, spare = 18, end = 26;
}
namespace activity_at {
inline constexpr int id = 0, name = 6, beg_time = 37, log_name = 43, timeout = 69, retries = 71,
                     trov = 73, sr = 123, end = 123 + 150 * event_row_at::end;
}
namespace last_poll_at {
// Offsets in the record; the 92 result bytes begin at lp.
inline constexpr int ids = 0, lp = 11, start_date = 11, end_date = 15, files_received = 19,
                     bytes_received = 21, files_sent = 25, bytes_sent = 27, start_time = 31,
                     end_time = 38, activity_id = 45, result = 51, spare = 53, end = 103;
}

static_assert(store_at::trov + 50 == store_at::end && store_at::end == 249);
static_assert(store_at::serial + 11 == store_at::trov && store_at::stop_bits + 2 == store_at::enable);
static_assert(file_row_at::spare + 8 == file_row_at::end && file_row_at::end == 61);
static_assert(file_list_at::trov + 50 == file_list_at::sr && file_list_at::end == 9232);
static_assert(event_row_at::spare + 8 == event_row_at::end && event_row_at::end == 26);
static_assert(activity_at::trov + 50 == activity_at::sr && activity_at::end == 4023);
static_assert(last_poll_at::result + 2 == last_poll_at::spare && last_poll_at::spare + 50 == last_poll_at::end);
static_assert(last_poll_at::end == 103 && last_poll_at::end - last_poll_at::lp == 92);

struct store_record {
  static constexpr std::size_t size = store_at::end;
  text_field<6> id{};
  text_field<31> name{};
  text_field<16> voice{};
  text_field<16> mod_phone{};
  text_field<31> contact{};
  text_field<16> port{};
  char connect = 0;
  std::int32_t baud_rate = 0;
  std::int16_t data_bits = 0;
  char parity = 0;
  std::int16_t stop_bits = 0;
  text_field<31> enable{};
  text_field<31> disalbe{};
  text_field<11> serial{};
  text_field<50> trov{};

  static store_record decode(const_byte_span b);
  void encode(byte_span b) const;
};

struct file_row {
  static constexpr std::size_t size = file_row_at::end;
  text_field<26> first_name{};
  text_field<26> second_name{};
  char required = 0;
  std::array<std::uint8_t, 8> spare{};
};

struct file_list_record {
  static constexpr std::size_t size = file_list_at::end;
  text_field<6> id{};
  text_field<26> name{};
  text_field<50> trov{};
  std::array<file_row, 150> sr{};

  static file_list_record decode(const_byte_span b);
  void encode(byte_span b) const;
};

struct event_row {
  static constexpr std::size_t size = event_row_at::end;
  text_field<6> store_id{};
  text_field<6> send_id{};
  text_field<6> recv_id{};
  std::array<std::uint8_t, 8> spare{};
};

struct activity_record {
  static constexpr std::size_t size = activity_at::end;
  text_field<6> id{};
  text_field<31> name{};
  text_field<6> beg_time{};
  text_field<26> log_name{};
  std::int16_t timeout = 0;
  std::int16_t retries = 0;
  text_field<50> trov{};
  std::array<event_row, 150> sr{};

  static activity_record decode(const_byte_span b);
  void encode(byte_span b) const;
};

// The 92 result bytes of a last-poll record.
struct last_poll_result {
  static constexpr std::size_t size = 92;
  std::int32_t start_date = 0;  // "MMDDYY" read as a number
  std::int32_t end_date = 0;
  std::int16_t files_received = 0;
  std::int32_t bytes_received = 0;
  std::int16_t files_sent = 0;
  std::int32_t bytes_sent = 0;
  text_field<7> start_time{};  // "HHMMSS"
  text_field<7> end_time{};
  text_field<6> activity_id{};
  std::int16_t result = 0;  // a program status code
  std::array<std::uint8_t, 50> spare{};

  static last_poll_result decode(const_byte_span b);  // b: the 92 bytes
  void encode(byte_span b) const;
};

struct last_poll_record {
  static constexpr std::size_t size = last_poll_at::end;
  text_field<11> ids{};
  last_poll_result lp{};

  static last_poll_record decode(const_byte_span b);
  void encode(byte_span b) const;
};

// The record of the settings file "qvsetup.cfg", 54 bytes, little-endian, no header, no
// padding. connect: "N", "n" or 0 a modem line, anything else a direct cable; data and stop
// bits are digits; the port's fourth character picks the port ("COM1").
namespace setup_at {
inline constexpr int port = 0, connect = 16, baud_rate = 17, data_bits = 21, parity = 22,
                     stop_bits = 23, log_name = 24, timeout = 50, retries = 52, end = 54;
}
static_assert(setup_at::end == 54);

struct setup_record {
  static constexpr std::size_t size = setup_at::end;
  text_field<16> port{};
  char connect = 0;
  std::int32_t baud_rate = 0;
  char data_bits = 0;
  char parity = 0;
  char stop_bits = 0;
  text_field<26> log_name{};
  std::int16_t timeout = 0;
  std::int16_t retries = 0;

  // "COM1", direct (the byte 1), 2400, "8", "N", "1", "LXSITE00.LOG", 30, 3.
  static setup_record defaults();
  static setup_record decode(const_byte_span b);
  void encode(byte_span b) const;
};

}  // namespace qv::records
