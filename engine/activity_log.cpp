/*
 * Keeps one append stream for the process and writes formatted entries to it. log_entry builds the
 * entry in a fixed buffer, hands it to log_emit, and then reuses the buffer for a second line
 * chosen by the status. With no stream open, the lines are still built but log_emit drops them.
 */
#include "engine/activity_log.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/dos_names.h"
#include "platform/kit/kit_text.h"
#include "records/status_codes.h"

namespace qv::engine {

const char* const log_kinds[7] = {"BEGIN", "END", "RCVD", "SENT", "DIAL", "CONNECT", "RESTART"};

namespace {

constexpr std::size_t line_size = 256;  // 255 characters and the NUL

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The open log, or none.
std::unique_ptr<std::FILE, FileCloser>& log_file() {
  static std::unique_ptr<std::FILE, FileCloser> file;
  return file;
}

const char* kind_word(int kind) { return kind >= 0 && kind < 7 ? log_kinds[kind] : ""; }

}  // namespace

int log_open(const std::string& path) {
  log_close();
  const std::filesystem::path p(path);
  const std::filesystem::path name = resolve_nocase(p.parent_path(), p.filename().string());
  log_file().reset(std::fopen(name.c_str(), "a+"));
  return log_file() ? 1 : 0;
}

int log_close() {
  log_file().reset();
  return 1;
}

void log_emit(std::string_view text) {
  std::FILE* f = log_file().get();
  if (f == nullptr) return;
  // The length is passed as the precision because a string_view need not end in a NUL.
  std::fprintf(f, "%.*s\n", static_cast<int>(text.size()), text.data());
  // The log is the only record of a call: keep each entry even if the program dies.
  std::fflush(f);
}

int log_entry(std::string_view activity_id, std::string_view store_id, int kind, int status,
              const char* format, ...) {
  char line[line_size];
  const std::string date = kit::date_today_text("MM/DD/YY");
  const std::string time = kit::time_now_text("HH:MM:SS");
  const std::string store(store_id), activity(activity_id);
  int head = std::snprintf(line, sizeof line, "%s %s     QV      %5.5s %-5.5s %-7.7s ", date.c_str(),
                           time.c_str(), store.c_str(), activity.c_str(), kind_word(kind));
  // snprintf returns the length it wanted to write, so this test keeps the size below from
  // wrapping. An 8-character date and time make a head of 50, which leaves 205 characters for the
  // text.
  if (head >= 0 && static_cast<std::size_t>(head) < sizeof line) {
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line + head, sizeof line - static_cast<std::size_t>(head), format, args);
    va_end(args);
  }
  log_emit(line);

  // Without this, a success logged with the offset would look up the text of -16000 in its END
  // line.
  if (status == pass_offset) status = 0;
  const bool error = status >= -999 && status <= -1;
  // For example, -16052 is below -16000 and gives a WARNING with code -52, printed as 52.
  const bool warning = status < pass_offset;
  if (error || warning) {
    const int code = warning ? status - pass_offset : status;
    std::snprintf(line, sizeof line, "%34.34s**** %s **** Error %d = %s\n", " ", warning ? "WARNING" : "ERROR",
                  -code, records::status_text(code));
    log_emit(line);
  } else if (kind == kind_end) {
    std::snprintf(line, sizeof line, "%34.34sStatus: %s\n", " ", records::status_text(status));
    log_emit(line);
  }
  return 1;
}

}  // namespace qv::engine
