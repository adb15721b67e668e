// The run dialog: the main-menu action that starts an activity, or turns this PC into a store
// that answers the hub's calls, from the hub's menu. It asks for the activity's id ("run_activity",
// where F8 chooses store mode instead), shows the activity's name, asks whether to start
// ("about_to_poll") and runs the activity, or store mode, with the main menu hidden. Its forms,
// key-help window and the menu come from the application state, loaded by start-up.
#pragma once

#include <cstdint>

#include "platform/kit/kit_types.h"
#include "records/status_codes.h"

namespace qv::engine {

using records::status_code;

// Set by F8 on "run_activity"; lives for one run dialog.
extern std::int16_t store_mode_wanted;

// -53 when the tables cannot be opened (nothing shown), 0 after Escape on either form or a no,
// -54 for an activity not on file (the tables closed), else the status of the activity's run or
// of store mode. The status is not shown: the logs and the last-poll records carry the outcome.
status_code run_dialog();

// F8 on "run_activity" while the dialog runs: store mode at once, without the activity's checks.
// Returns 1.
int store_mode_key(kit::kit_call& c);

}  // namespace qv::engine
