// One simulator per folder: its ports' links and status blocks in the folder are its own, so
// a second simulator on the same folder must not take them over (nor remove them on exit).
// The claim is a lock on the folder itself, which goes with the process however it ends.
#pragma once

#include <filesystem>
#include <string>

#include "platform/serial/unique_fd.h"

namespace qv::linesim {

class DirClaim {
 public:
  // Claims `dir` for this process. When it cannot, why() says so: another simulator holds
  // it, or the folder's own problem in the system's words.
  explicit DirClaim(const std::filesystem::path& dir);
  bool held() const { return fd_.valid(); }
  const std::string& why() const { return why_; }

 private:
  serial::UniqueFd fd_;
  std::string why_;
};

}  // namespace qv::linesim
