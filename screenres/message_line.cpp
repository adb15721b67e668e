#include "screenres/message_line.h"

namespace qv::ksc {

// The message line is drawn by the screen output and waits through field entry's key reading;
// until those exist an error reaches the client through its status word and ERROR.LOG only.
std::uint16_t condition_message(const Resident&, std::string_view, int) { return 0; }

}  // namespace qv::ksc
