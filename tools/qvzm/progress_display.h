// The transfer's progress on standard error: one line rewritten in place on a terminal, a
// line now and then otherwise, and a closing line per file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "link/transfer_context.h"

namespace qv::qvzm {

class ProgressDisplay {
 public:
  explicit ProgressDisplay(const char* verb);
  // Called at every abort check of the engine, many times a second.
  void Update(const TransferContext& ctx);
  // Ends the line of the file in progress, if any.
  void Finish();

 private:
  void Show(bool final_line);

  const char* verb_;
  bool tty_;
  std::string file_;
  std::int32_t last_position_ = 0;
  std::int32_t last_length_ = 0;
  std::chrono::steady_clock::time_point file_start_{};
  std::chrono::steady_clock::time_point shown_at_{};
};

}  // namespace qv::qvzm
