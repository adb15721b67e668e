// The message line (row 24 of the screen, row 23 counted from 0): the resident's error
// messages, the validation messages of field entry and the prompts. A message shown there
// waits for the operator's key before the request goes on.
#pragma once

#include <cstdint>
#include <string_view>

#include "screenres/request.h"

namespace qv::ksc {

inline constexpr int message_row = 23;
inline constexpr int message_key_column = 78;  // where the cursor waits for a message's key

// Shows `text` on the message line, after "Condition nnnn: " when the condition number is
// not 0, with "Press ENTER to continue", beeps, and waits for Enter (or another key of
// action 0 that is neither refused nor a character). Then the message goes: "Not processed"
// is blanked into the request's layer, anything else is taken off again. `q` is the request
// it shows for, if any. Returns the display status.
std::uint16_t condition_message(const Resident& r, const Request* q, std::string_view text, int condition);

}  // namespace qv::ksc
