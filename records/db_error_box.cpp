/*
 * Fills one shared record from a failed database step, shows it on a form and blocks until Escape.
 * The form is bound to that record when it is read, so a new report overwrites the last one. Once
 * the hooks are registered, table failures arrive here through report.
 */
#include "records/db_error_box.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "platform/kit/kit_form.h"
#include "platform/kit/kit_screen.h"
#include "records/db_status_texts.h"
#include "records/db_tables.h"
#include "screenkit/kit_calls.h"
#include "screenkit/screen_fatal.h"

namespace qv::records {

std::array<std::uint8_t, db_error_record_size> db_error_record{};

namespace {

constexpr const char* module = "err_mess";
constexpr const char* screen_library = "qvscreen.vvd";

// Read at the first failure and kept while the kit runs (a kit started anew has no forms).
kit::form* db_error_form() {
  static kit::form* form = nullptr;
  if (!form || kit::form_find("db_error") != form) {
    auto lib = screenkit::must_open_library(screen_library, __LINE__, module);
    form = screenkit::must_read_form("db_error", db_error_record, nullptr, nullptr, *lib, __LINE__, module);
    screenkit::dl_close(std::move(lib));
  }
  return form;
}

void report(int step, db::io_status status, const char* base_name) { show_db_error(step, status, base_name); }

}  // namespace

int show_db_error(int step, int io_status, const char* file_name) {
  kit::form* form = db_error_form();
  const byte_span rec(db_error_record);
  // The error number shown is the status plus 500, so status -6 appears as 494.
  put_i16(rec, 0, static_cast<std::int16_t>(io_status + 500));
  put_text(rec, 2, 45, db_status_text(io_status));
  // Offsets 47, 99 and 121 are the last bytes of the three text fields, zeroed so each text ends
  // inside its field.
  rec[47] = 0;
  put_text(rec, 48, 51, file_name ? file_name : "");
  rec[99] = 0;
  put_text(rec, 100, 21, db_error_steps[std::clamp(step, 0, 4)]);
  rec[121] = 0;
  screenkit::must_display_form(form, __LINE__, module);
  // Keys other than Escape are read and dropped.
  while (kit::key_wait() != kit::kc_esc) {
  }
  kit::form_down(form);
  return 1;
}

void register_screen_hooks() {
  set_db_error_reporter(report);
  screenkit::set_fatal_cleanup(db_shutdown);
}

}  // namespace qv::records
