// The status forms that show a run's progress, with their record buffers, and the progress and
// status routines that the engine registers with the transfer engine while a run lasts.
//
// Record buffers (texts are NUL-ended and cut to fit; numbers little-endian):
//   store_poll_stat (store mode): activity id char[6], store id char[6], action char[10]
//     ("SENDING", "RECEIVING"), text char[47], transfer status char[57], call start char[9]
//     ("HH:MM:SS"), file length i32, elapsed call time char[9], bytes moved i32, percent i16.
//   hub_file_stat (the file at the hub): action char[10] ("Calling", "Sending", "Receiving"),
//     text char[47], transfer status char[57], file start char[9], file length i32, elapsed
//     file time char[9], bytes moved i32, percent i32.
//   hub_store_stat (the store): retry text char[9], store id char[6], files to send i16, files
//     to fetch i16, files sent i16, files received i16, bytes sent i32, bytes received i32,
//     call start char[9], elapsed call time char[9].
//   hub_act_stat (the activity): activity id char[6], stores i16, stores done i16, files sent
//     i16, files received i16, bytes sent i32, bytes received i32, start char[9], elapsed char[9].
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"
#include "link/transfer_context.h"
#include "platform/kit/kit_form.h"

namespace qv::engine {

namespace store_poll_stat_at {
inline constexpr std::size_t activity_id = 0, store_id = 6, action = 12, text = 22, status = 69,
                             call_start = 126, file_length = 135, elapsed = 139, bytes = 148,
                             percent = 152, end = 154;
}
namespace hub_file_stat_at {
inline constexpr std::size_t action = 0, text = 10, status = 57, start = 114, file_length = 123,
                             elapsed = 127, bytes = 136, percent = 140, end = 144;
}
namespace hub_store_stat_at {
inline constexpr std::size_t retry = 0, store_id = 9, send_count = 15, receive_count = 17,
                             files_sent = 19, files_received = 21, bytes_sent = 23,
                             bytes_received = 27, call_start = 31, elapsed = 40, end = 49;
}
namespace hub_act_stat_at {
inline constexpr std::size_t activity_id = 0, stores = 6, stores_done = 8, files_sent = 10,
                             files_received = 12, bytes_sent = 14, bytes_received = 18, start = 22,
                             elapsed = 31, end = 40;
}

// A status form read from the screen library and the record buffer bound to it.
template <std::size_t Size>
struct status_form {
  kit::form* form = nullptr;
  std::array<std::uint8_t, Size> buffer{};

  byte_span record() { return buffer; }
  void clear() { buffer.fill(0); }
  // Shows the form's values as the buffer holds them.
  void show() { kit::form_show_all(form); }
};

using store_poll_stat_form = status_form<store_poll_stat_at::end>;
using hub_file_stat_form = status_form<hub_file_stat_at::end>;
using hub_store_stat_form = status_form<hub_store_stat_at::end>;
using hub_act_stat_form = status_form<hub_act_stat_at::end>;

// Writes a text field of `width` bytes (the text and its NUL), cutting a longer text to fit.
void put_field_text(byte_span b, std::size_t at, std::size_t width, std::string_view text);

// Bytes moved as a percentage of the length, in 64 bits; 0 for a length of 0.
std::int64_t percent_of(std::int64_t moved, std::int64_t length);

// The progress routines: the transfer's status text, bytes moved, length, percentage and the
// elapsed times into the status forms, which are then shown. The status routines do nothing.
void hub_progress(const TransferContext& ctx);
void store_progress(const TransferContext& ctx);
void hub_status(std::string_view text);
void store_status(std::string_view text);

// Registers the hub's or the store's routines with the transfer engine for a run; unregister
// puts silent ones in their place (the transfer engine's own print on standard output).
void register_hub_routines();
void register_store_routines();
void unregister_routines();

}  // namespace qv::engine
