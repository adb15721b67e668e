// The activity run at the hub: after the start time, every store row of the activity is called
// in row order, its send list moved to the store and its receive list fetched from it; each step
// is logged, and the outcome of each store and of the activity goes into the last-poll table.
// The stores that failed are called again in further passes, up to the activity's retries.
//
// The four tables must be open (db_open_all); the run closes them. It works in the engine state
// (engine_state.h), whose forms show its progress.
#pragma once

#include <string>
#include <string_view>

#include "engine/run_copies.h"
#include "records/status_codes.h"

namespace qv::engine {

using records::status_code;

// Runs the activity with this id. -54 when it is not on file, -1 when the operator stopped the
// start-time wait or aborted a call, -3 for a start time that is no time of day (nothing is
// logged for these three); else the final call status of the first row whose store event
// ended in failure, or 0 when none did.
status_code poll_activity(std::string_view activity_id);

// Opens the store's port, reaches the store ("CONNECT" on a cable, dialling on a modem) and
// has it identify itself ("who", answered by "iam" and the identity word). 0, or the failure;
// -55 for a wrong answer, -34 when the port cannot be opened.
status_code call_store(std::string_view activity_id, store_call& store);
// The same with "Calling" on the file form: 0, -1 when the operator aborted, else -55.
status_code call_store_shown(std::string_view activity_id, store_call& store);

enum class list_direction { send, receive };

// Moves the rows of the engine's file list, each "#" of a name standing for the store id,
// until a row fails; the counters of the list are in file_list_run. The last row's result.
status_code transfer_file_list(list_direction direction, int pass_offset, std::string_view activity_id,
                               std::string_view store_id);
status_code send_file_list(int pass_offset, std::string_view activity_id, std::string_view store_id);
status_code receive_file_list(int pass_offset, std::string_view activity_id, std::string_view store_id);

// One file to the store ("recv" and the offer) or from it ("send" and the accept): 0 when it
// moved or was there already, else the failure. A row that is not required forgives only a
// file that is not found (-52 becomes 0): after any other failure the store has left its
// command loop.
status_code put_file(std::string_view source, std::string_view destination, char required,
                     std::string_view activity_id, std::string_view store_id);
status_code get_file(std::string_view source, std::string_view destination, char required,
                     std::string_view activity_id, std::string_view store_id);

// Replaces each "#" of the name by the store id. The name may grow past the 25 characters of
// a file-list field: it is never cut.
void expand_store_id(std::string& name, std::string_view store_id);

}  // namespace qv::engine
