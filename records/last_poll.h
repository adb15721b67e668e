// Last-poll results: every poll leaves its outcome in the table QVLASTPL, one record per
// activity and store, one per store for the activity that polled it last, and one per
// activity for its last run. The polling engine writes them (write_last_poll); the store and
// activity editors show them with F6 (show_last_poll, which fills the buffers of the forms
// "lp_store" and "last_poll_stat" in the application state).
//
// The key, 10 characters: positions 0 to 4 the activity id, 5 to 9 the store id (one or two
// digits filled to three), each left-aligned and padded with blanks; all blanks for the part
// a record has not got.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "platform/kit/kit_form.h"

namespace qv::records {

// The last-poll key of an activity and a store; an empty id stands for none.
std::string make_lp_key(std::string_view activity, std::string_view store);

// Stores the 92 result bytes of a poll (the layout of last_poll_result) under the key of the
// activity and the store. 0, or kDbFailed after the failure was shown.
int write_last_poll(std::string_view activity, std::string_view store, const_byte_span result);

// The modes of show_last_poll.
inline constexpr int lp_of_store = 0, lp_of_activity = 2, lp_of_event_row = 99;

// F6: fills the buffer of "lp_store" (mode 0, the stores form: the store's latest poll by any
// activity) or of "last_poll_stat" (mode 2, the activity form: the activity's last run; mode
// 99, with the cursor in the event rows: the activity's call of that row's store). 0 found,
// 2 never polled ("Never polled", empty fields), 1 not a record editor's form, -1 nothing to
// show (the id on the form is not the record's, or the row has no store).
int show_last_poll(kit::form* form, int mode);

// Fill a "last_poll_stat" or "lp_store" buffer from the last-poll record of the table (mode
// 0, the lp_store one with the activity id and name from the activities table's record) or
// clear it as never polled (mode 2).
void lp_act_copy(std::span<std::uint8_t> buffer, int mode);
void lp_store_copy(std::span<std::uint8_t> buffer, int mode);

// A date number "MMDDYY" as six digits with leading zeros; 0 gives six blanks.
std::string date_text(std::int32_t date);

// The decimal value of a text, as atol reads it, stored as a 32-bit number in four bytes.
void atol_into(std::string_view text, byte_span number);

// The time from a start to an end time ("HHMMSS" each) as "HHMMSS", across midnight once; the
// dates are not used.
std::string elapsed_time(std::string_view start, std::string_view end);

}  // namespace qv::records
