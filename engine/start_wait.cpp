/*
 * Turns the start-time text into one of three kinds, then polls the clock until its text equals
 * the wanted time. Blank or ASAP text and unusable times return before any form is loaded.
 * Otherwise the form is read, refreshed on each pass with the current time, and taken down and
 * freed on both ways out of the loop.
 */
#include "engine/start_wait.h"

#include <array>
#include <cstdint>

#include "common/dos_names.h"
#include "engine/status_forms.h"
#include "platform/kit/kit_screen.h"
#include "platform/kit/kit_text.h"
#include "screenkit/kit_calls.h"

namespace qv::engine {
namespace {

constexpr const char* module = "qvcdemo";
constexpr std::size_t text_width = 6;  // "HH:MM" and its NUL

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

start_time_kind read_start_time(std::string_view text) {
  const std::string_view t = trimmed(text);
  start_time_kind k;
  if (t.empty() || (t.size() >= 4 && equal_nocase(t.substr(0, 4), "ASAP"))) {
    k.kind = start_time_kind::asap;
    return k;
  }
  // A leading blank stands for a zero (" 9:30"); trailing ones were trimmed.
  std::string_view whole = text;
  while (!whole.empty() && whole.back() == ' ') whole.remove_suffix(1);
  int h = 0, m = 0, s = 0;
  // The length is checked with leading blanks kept: " 9:30" has 5 characters and goes on to the
  // parse, while "9:30" has 4 and stays invalid.
  if (whole.size() != 5 || !kit::time_parse(whole, "HH:MM", h, m, s)) return k;
  k.kind = start_time_kind::at_time;
  // Formatting again gives two digits each, " 9:30" becoming "09:30", because the wait compares
  // this text with the clock's.
  k.time = kit::time_format("HH:MM", h, m, 0);
  return k;
}

status_code wait_for_start(std::string_view start_time) {
  const start_time_kind start = read_start_time(start_time);
  if (start.kind == start_time_kind::asap) return 0;
  if (start.kind == start_time_kind::invalid) return records::st_unknown;

  std::array<std::uint8_t, 2 * text_width> buffer{};
  kit::form* form = nullptr;
  {
    auto lib = screenkit::must_open_library("qvscreen.vvd", __LINE__, module);
    form = screenkit::must_read_form("wait_to_poll", buffer, nullptr, nullptr, *lib, __LINE__, module);
    screenkit::dl_close(std::move(lib));
  }
  put_field_text(buffer, 0, text_width, start.time);
  put_field_text(buffer, text_width, text_width, kit::time_now_text("HH:MM"));
  screenkit::must_display_form(form, __LINE__, module);
  bool escaped = false;
  for (;;) {
    const std::string now = kit::time_now_text("HH:MM");
    put_field_text(buffer, text_width, text_width, now);
    kit::form_show_all(form);
    // Equality, not order, lets a passed time wait for tomorrow; the loop must therefore see the
    // matching minute while it lasts.
    if (now == start.time) break;
    if (kit::key_ready() && kit::key_wait() == kit::kc_esc) {
      escaped = true;
      break;
    }
    kit::tick_delay(1);
  }
  kit::form_down(form);
  kit::form_free(form);
  return escaped ? records::st_user_abort : records::st_success;
}

}  // namespace qv::engine
