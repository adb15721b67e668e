// The abort prompt behind Escape during a wait, and the keyboard look that every wait of the
// port layer takes between two looks at the line.
#pragma once

#include <cstdint>

namespace qv {

// Shows "     Abort (y/n)?" and returns 1 when the operator answers Y, 0 for N or when the
// whole-second clock has moved on 2 seconds without an answer. Other keys are dropped and do
// not extend the time. Lower and upper case are the same; extended keys never answer.
std::int16_t confirm_abort();

// What a wait found at the keyboard: no key; a key that was read and dropped (an Escape
// answered no included); or an Escape that the operator confirmed. Reads a key only when one
// waits, so a run without a keyboard never stops here.
enum class KeyCheck { none, dropped, abort };
KeyCheck check_abort_key();

}  // namespace qv
