// The DOS context of an activation: tw's own DTA, PSP and Ctrl-C, Ctrl-Break and
// critical-error handlers while it works, the interrupted program's everywhere else. The
// critical-error handler asks on row 24 whether to cancel or retry.
#pragma once

#include "platform/pc/machine.h"
#include "tw/tw_data.h"

namespace qv::tw {

inline constexpr std::string_view crit_error_msg = "Error accessing disk. (C)ancel or (R)etry?";

void set_psp(pc::Machine& m, const TwData& d);
void restore_psp(pc::Machine& m, const TwData& d);

// Ctrl-C and Ctrl-Break are ignored while tw works.
void new_23(pc::Machine& m);
void new_1b(pc::Machine& m);
// The critical-error prompt: answers ignore (C, with `tw_error` FFh) or retry (R).
void new_24(pc::Machine& m);

}  // namespace qv::tw
