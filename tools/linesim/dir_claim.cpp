/*
 * Opens the folder and takes an exclusive flock on it without waiting; the descriptor reaches fd_
 * only once locked, and otherwise why_ gets the reason.
 */
#include "tools/linesim/dir_claim.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace qv::linesim {

DirClaim::DirClaim(const std::filesystem::path& dir) {
  serial::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    why_ = std::strerror(errno);
    return;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    why_ = errno == EWOULDBLOCK ? "in use by another linesim" : std::strerror(errno);
    return;
  }
  // The lock lives as long as this descriptor stays open.
  fd_ = std::move(fd);
}

}  // namespace qv::linesim
