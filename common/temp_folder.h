// The folder for a program's scratch files, or a one-line error naming why there is none.
#pragma once

#include <filesystem>
#include <optional>

namespace qv {

// The system's temporary folder ($TMPDIR, else /tmp). When it is not there, writes
// "PROGRAM: no temporary folder: TMPDIR=VALUE: REASON" on standard error and gives nothing,
// so that a program never writes its scratch files into the current folder instead.
std::optional<std::filesystem::path> temp_folder(const char* program);

}  // namespace qv
