/*
 * Shows how far a transfer has come, from repeated calls of Update. A change of file name closes
 * the old file's line and starts the clock again; between changes Update stores the position and
 * draws only when enough time has passed. Show computes from those stored numbers, so Finish can
 * print a closing line without a context.
 */
#include "tools/qvzm/progress_display.h"

#include <unistd.h>

#include <cstdio>

namespace qv::qvzm {

using Clock = std::chrono::steady_clock;

ProgressDisplay::ProgressDisplay(const char* verb) : verb_(verb), tty_(::isatty(STDERR_FILENO) == 1) {}

void ProgressDisplay::Update(const TransferContext& ctx) {
  auto now = Clock::now();
  if (ctx.file_name != file_) {
    Finish();
    file_ = ctx.file_name;
    file_start_ = now;
    // A cleared time marks a file with no line shown yet, which Finish tests.
    shown_at_ = {};
  }
  if (file_.empty() || ctx.position < 0) return;
  last_position_ = ctx.position;
  last_length_ = ctx.file_length;
  // Both waits become milliseconds, the common type: 200 on a terminal, 5000 elsewhere.
  if (now - shown_at_ < (tty_ ? std::chrono::milliseconds(200) : std::chrono::seconds(5))) return;
  shown_at_ = now;
  Show(false);
}

void ProgressDisplay::Show(bool final_line) {
  double secs = std::chrono::duration<double>(Clock::now() - file_start_).count();
  double rate = secs > 0 ? last_position_ / secs : 0;
  // 100LL makes the product 64 bits wide; in 32 bits it would overflow past about 21 million
  // bytes.
  int percent = last_length_ > 0 ? static_cast<int>(100LL * last_position_ / last_length_) : 0;
  std::fprintf(stderr, "%s%s %s  %ld / %ld bytes  %d%%  %.0f bytes/s%s", tty_ ? "\r" : "", verb_,
               file_.c_str(), static_cast<long>(last_position_), static_cast<long>(last_length_), percent,
               rate, tty_ && !final_line ? "\033[K" : "\n");
  std::fflush(stderr);
}

void ProgressDisplay::Finish() {
  // A name whose file never opened (the sender's "<none>" before the first) has no line.
  if (!file_.empty() && shown_at_ != Clock::time_point{}) Show(true);
  file_.clear();
}

}  // namespace qv::qvzm
