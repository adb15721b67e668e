// The pop-up: a box over the top ten rows with the main menu, run inside the activation in
// POP_UP until the operator leaves it or chooses a job, which the pop-up leaves in `mode` for
// the resident core. Its dialogs share the status rows, the error row and the name and time
// entries declared here.
//
// Window rows of the box (8, from 0): 0 the menu, 1 the highlighted item's help line;
// dialogs write from row 0; 5 error texts; 6 the current dialog's help line; 7 the status
// row (the signature, and whether time lapses and wait mode are on).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc/machine.h"
#include "tw/tw_data.h"

namespace qv::tw {

// At the activation in POP_UP.
void pop_up(pc::Machine& m, const TwData& d);

// The help line of the current dialog (none keeps the one shown) and the status row.
void update_status(pc::Machine& m, const TwData& d, std::optional<std::string_view> help);
// The text of `tw_error` on the error row, with a pip, until a key is pressed (an Enter is
// taken, any other key left for what comes next).
void interact_print_error(pc::Machine& m, const TwData& d);
// Lets the operator edit a file name from the cursor, starting from `dest`, with the
// extension forced and the file opened (or created) as a test, the error shown and the name
// edited again until it passes; then the name goes into `dest`. 0, or 1 after Esc.
int input_file(pc::Machine& m, const TwData& d, bool create, Area dest, std::string_view ext);
// Lets the operator edit a minute of the day as HH:MM. 1 after Esc; else 0, with the minute
// changed, or left with `tw_error` FFFFh for a time in a wrong form.
int input_time(pc::Machine& m, const TwData& d, std::uint16_t& minute);

// The dialogs.
void view_alarms(pc::Machine& m, const TwData& d);
void macro_save(pc::Machine& m, const TwData& d);
void macro_load(pc::Machine& m, const TwData& d);
void pop_key_load(pc::Machine& m, const TwData& d);
// Turns the keyfile named in `filename` into the macro of a key captured now.
void key_load(pc::Machine& m, const TwData& d);

}  // namespace qv::tw
