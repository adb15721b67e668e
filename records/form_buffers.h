// The record buffers of the polling program's data forms: their sizes and the offsets of
// their fields. A form's buffer is laid out by the screen kit in item order (a text field its
// length + 1 bytes, a character 1, an integer 2, a long 4, a region its rows one after the
// other), so these layouts follow the forms of data/qvscreen.src. The screen library compiler
// checks each form against the same sizes. Header only, with no dependencies, so that the
// compiler can include it.
#pragma once

#include <cstddef>

namespace qv::records {

namespace form_size {
inline constexpr std::size_t stores = 124, file_list = 7982, act_list = 2763, run_activity = 32,
                             about_to_poll = 1, set_up = 54, act_defs = 30, dup_key = 6,
                             last_poll_stat = 74, lp_store = 101, db_error = 122;
}

// Rows of the scrolling regions "file_list_sr" and "act_list_sr".
inline constexpr int region_rows = 150;

// "stores": the store record in form layout; data and stop bits are digits here.
namespace stores_form_at {
inline constexpr std::size_t id = 0, name = 6, voice = 37, mod_phone = 53, contact = 69, port = 100,
                             connect = 116, baud_rate = 117, data_bits = 121, parity = 122,
                             stop_bits = 123, end = 124;
}

// "file_list": id, name, then the rows of "file_list_sr".
namespace file_list_form_at {
inline constexpr std::size_t id = 0, name = 6, rows = 32, row_size = 53;
inline constexpr std::size_t first_name = 0, second_name = 26, required = 52;  // in a row
inline constexpr std::size_t end = rows + region_rows * row_size;
}

// "act_list": the activity's fields, then the rows of "act_list_sr".
namespace act_list_form_at {
inline constexpr std::size_t id = 0, name = 6, beg_time = 27, log_name = 33, timeout = 59,
                             retries = 61, rows = 63, row_size = 18;
inline constexpr std::size_t store_id = 0, send_id = 6, recv_id = 12;  // in a row
inline constexpr std::size_t end = rows + region_rows * row_size;
}

// "run_activity": the activity id and name.
namespace run_activity_form_at {
inline constexpr std::size_t id = 0, name = 6, end = 32;
}

// "act_defs": the defaults of a new activity.
namespace act_defs_form_at {
inline constexpr std::size_t log_name = 0, timeout = 26, retries = 28, end = 30;
}

// "last_poll_stat"; "lp_store" holds the activity id and name first and the same fields after
// them (add lp_store_form_at::stat).
namespace last_poll_form_at {
inline constexpr std::size_t start_date = 0, start_time = 7, end_date = 14, end_time = 21,
                             elapsed = 28, files_sent = 35, files_received = 37, bytes_sent = 39,
                             bytes_received = 43, status = 47, status_text = 48, end = 74;
}
namespace lp_store_form_at {
inline constexpr std::size_t act_id = 0, act_name = 6, stat = 27, end = stat + last_poll_form_at::end;
}

static_assert(stores_form_at::end == form_size::stores);
static_assert(file_list_form_at::end == form_size::file_list);
static_assert(act_list_form_at::end == form_size::act_list);
static_assert(run_activity_form_at::end == form_size::run_activity);
static_assert(act_defs_form_at::end == form_size::act_defs);
static_assert(last_poll_form_at::end == form_size::last_poll_stat);
static_assert(lp_store_form_at::end == form_size::lp_store);

}  // namespace qv::records
