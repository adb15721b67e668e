// KSCDEMO: a client of the resident screen handler, standing in for the applications that
// call it. It runs a request script, built in by name (DEMO: the small requests; WINDOWS:
// windows and colours; FORM: a form to fill in, a question, a field ended by Print Screen,
// a key and a message) or read from a file on drive C:, and logs each request, its status,
// reply and values, on its standard output or into the log file named after the script.
//
//   KSCDEMO [DEMO | WINDOWS | FORM | file] [log-file]
//
// A script holds one line a step ("#" starts a comment): "query", "wait" (for a key, so
// that the screen can be looked at), or a request as request_script.h writes it.
#pragma once

#include <string>
#include <string_view>

#include "platform/pc/program_loader.h"

namespace qv::ksc {

// The built-in script of that name, or an empty view.
std::string_view builtin_script(std::string_view name);

pc::Program kscdemo_program();

}  // namespace qv::ksc
