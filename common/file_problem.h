// The reason a file a user named cannot be read, in words for a one-line error
// ("PATH: REASON").
#pragma once

#include <filesystem>
#include <string>

namespace qv {

// Empty when `path` opens for reading as a file; "is a folder" for a folder; otherwise the
// system's reason ("No such file or directory", "Permission denied").
std::string file_problem(const std::filesystem::path& path);

}  // namespace qv
