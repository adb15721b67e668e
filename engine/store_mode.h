// Store mode: the answering end of the hub's calls. It opens the port of the settings file,
// waits for "CONNECT" (a modem's, or the hub's own text on a cable), answers "who" with "iam"
// and the identity word, sends the files the hub asks for ("send") and takes the ones it offers
// ("recv"), until the hub ends the call with "end_session". A call that missed a required file,
// a "restart", a message that did not come, and a failed command all bring it back to waiting
// for the next call.
//
// The hub's commands (words compared ignoring case; any other first word is ignored):
//   who <store id> <activity id>
//   send <source> <destination> <required> <activity id> <store id>    (exactly 6 words)
//   recv <source> <destination> <required> <activity id> <store id>    (missing words: empty)
//   end_session <activity id> <store id>
//   restart
#pragma once

#include <string_view>

#include "records/status_codes.h"

namespace qv::engine {

using records::status_code;

// Runs store mode with the log at `log_name`, or at the settings' log name when it is empty.
// Returns the last result: -1 after an operator abort, -34 when the port cannot be opened, the
// port's failure when it fails while waiting for a call, else that of the last command.
status_code store_mode(std::string_view log_name);

}  // namespace qv::engine
