// KSCDEMO: a client of the resident screen handler, standing in for the applications that
// call it. It runs a request script, built in by name or read from a file on drive C:, and
// logs each request on its standard output: its status, reply and values.
//
//   KSCDEMO [DEMO | file]
//
// A script holds one request a line ("#" starts a comment): "query", or a two-letter code
// followed by fields: sel=C, row=N, col=N, len=N, sub=N (2-digit fields; a value that is
// not all digits is written as it stands), type=C, opt=C, and text=..., which takes the
// rest of the line.
#pragma once

#include <string>
#include <string_view>

#include "platform/pc/program_loader.h"

namespace qv::ksc {

// The built-in script of that name, or an empty view.
std::string_view builtin_script(std::string_view name);

pc::Program kscdemo_program();

}  // namespace qv::ksc
