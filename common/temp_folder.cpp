/*
 * Looks up the temporary folder through the overload that reports by error code, so that a missing
 * folder becomes a printed line and nullopt instead of an exception.
 */
#include "common/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace qv {

std::optional<std::filesystem::path> temp_folder(const char* program) {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (!ec) return tmp;
  const char* env = std::getenv("TMPDIR");
  const std::string where = env ? std::string("TMPDIR=") + env + ": " : std::string();
  std::fprintf(stderr, "%s: no temporary folder: %s%s\n", program, where.c_str(), ec.message().c_str());
  return std::nullopt;
}

}  // namespace qv
