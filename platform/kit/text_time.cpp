// Time, date and text helpers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/kit/kit_state.h"
#include "platform/kit/kit_text.h"

namespace qv::kit {

namespace {

constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Pads with zeros and keeps the last digits when there are too many: with 2 digits, 5 gives "05"
// and 123 gives "23".
void put_number(std::string& out, long v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*ld", digits, v);
  std::string s(buf);
  if (static_cast<int>(s.size()) > digits) s = s.substr(s.size() - static_cast<std::size_t>(digits));
  out += s;
}

// The position must not lie past the end of s, or substr throws; the loops here stop before that.
// Close to the end substr gives fewer characters, and the comparison is simply false.
bool starts(std::string_view s, std::size_t at, std::string_view token) { return s.substr(at, token.size()) == token; }

// Reads `digits` characters as a number; blanks count as leading zeros.
bool read_number(std::string_view text, std::size_t at, int digits, int& v) {
  if (at + static_cast<std::size_t>(digits) > text.size()) return false;
  v = 0;
  bool any = false;
  for (int i = 0; i < digits; ++i) {
    char c = text[at + static_cast<std::size_t>(i)];
    // Blanks are allowed only before the first digit: " 7" reads as 7, while "7 " and two blanks
    // fail. The value is overwritten even on failure.
    if (c == ' ' && !any) continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    any = true;
    v = v * 10 + (c - '0');
  }
  return any;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, since it indexes the table.
int days_in(int y, int m) {
  static constexpr int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}

std::tm today() {
  Kit* k = kit();
  // A date function set in the kit takes the place of the system clock.
  if (k && k->today) return k->today();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::string time_format(std::string_view picture, int hours, int minutes, int seconds) {
  std::string out;
  for (std::size_t i = 0; i < picture.size();) {
    if (starts(picture, i, "HH")) {
      put_number(out, hours, 2);
      i += 2;
    } else if (starts(picture, i, "MM")) {
      put_number(out, minutes, 2);
      i += 2;
    } else if (starts(picture, i, "SS")) {
      put_number(out, seconds, 2);
      i += 2;
    } else {
      out.push_back(picture[i++]);
    }
  }
  return out;
}

std::string time_format_elapsed(std::string_view picture, long seconds) {
  if (seconds < 0) seconds = 0;
  // Hours stop at 99, because put_number would show 100 as "00". Minutes and seconds run on: 3725
  // seconds give 1, 2 and 5, and 360000 give 99, 0 and 0.
  long h = std::min(99L, seconds / 3600);
  return time_format(picture, static_cast<int>(h), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

std::string time_now_text(std::string_view picture) {
  std::uint32_t s = ticks_to_seconds(tick_count());
  return time_format(picture, static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
}

// One index walks the picture and the text together, so both must agree column by column. Text
// after the end of the picture is not looked at, parts the picture lacks are 0, and the results
// are written only on success.
int time_parse(std::string_view text, std::string_view picture, int& hours, int& minutes, int& seconds) {
  int h = 0, m = 0, s = 0;
  for (std::size_t i = 0; i < picture.size();) {
    int* target = nullptr;
    if (starts(picture, i, "HH")) target = &h;
    else if (starts(picture, i, "MM")) target = &m;
    else if (starts(picture, i, "SS")) target = &s;
    if (target) {
      if (!read_number(text, i, 2, *target)) return 0;
      i += 2;
    } else {
      if (i >= text.size() || text[i] != picture[i]) return 0;
      ++i;
    }
  }
  if (h > 23 || m > 59 || s > 59) return 0;
  hours = h;
  minutes = m;
  seconds = s;
  return 1;
}

std::string date_format(std::string_view picture, int year, int month, int day) {
  std::string out;
  for (std::size_t i = 0; i < picture.size();) {
    // Tested before "YY", which would otherwise match twice and show 2024 as "2424".
    if (starts(picture, i, "YYYY")) {
      put_number(out, year, 4);
      i += 4;
    } else if (starts(picture, i, "YY")) {
      put_number(out, year % 100, 2);
      i += 2;
    } else if (starts(picture, i, "MM")) {
      put_number(out, month, 2);
      i += 2;
    } else if (starts(picture, i, "DD")) {
      put_number(out, day, 2);
      i += 2;
    } else if (starts(picture, i, "SSS")) {
      out += month >= 1 && month <= 12 ? month_names[month - 1] : "???";
      i += 3;
    } else {
      out.push_back(picture[i++]);
    }
  }
  return out;
}

std::string date_today_text(std::string_view picture) {
  std::tm t = today();
  return date_format(picture, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

int date_parse(std::string_view text, std::string_view picture, int& year, int& month, int& day) {
  // Starting values that fail the final test, so a picture without a year, a month or a day is
  // refused.
  int y = -1, m = 0, d = 0;
  for (std::size_t i = 0; i < picture.size();) {
    if (starts(picture, i, "YYYY")) {
      if (!read_number(text, i, 4, y)) return 0;
      i += 4;
    } else if (starts(picture, i, "YY")) {
      if (!read_number(text, i, 2, y)) return 0;
      // Two-digit years cover 1980 to 2079: 79 becomes 2079 and 80 becomes 1980.
      y += y < 80 ? 2000 : 1900;
      i += 2;
    } else if (starts(picture, i, "MM")) {
      if (!read_number(text, i, 2, m)) return 0;
      i += 2;
    } else if (starts(picture, i, "DD")) {
      if (!read_number(text, i, 2, d)) return 0;
      i += 2;
    } else if (starts(picture, i, "SSS")) {
      if (i + 3 > text.size()) return 0;
      // Reset so that an unknown name is noticed even when an earlier part of the picture has
      // already given a month.
      m = 0;
      for (int n = 0; n < 12; ++n) {
        bool same = true;
        for (int j = 0; j < 3; ++j)
          same = same && std::tolower(static_cast<unsigned char>(text[i + static_cast<std::size_t>(j)])) ==
                             std::tolower(static_cast<unsigned char>(month_names[n][j]));
        if (same) m = n + 1;
      }
      if (m == 0) return 0;
      i += 3;
    } else {
      if (i >= text.size() || text[i] != picture[i]) return 0;
      ++i;
    }
  }
  // The month is tested before days_in uses it as an index. 29 February passes for 2024 and fails
  // for 2023.
  if (y < 0 || m < 1 || m > 12 || d < 1 || d > days_in(y, m)) return 0;
  year = y;
  month = m;
  day = d;
  return 1;
}

// Fills the whole field and adds no terminating zero; text longer than the field is cut.
void text_pad(std::span<char> field, std::string_view text, char pad) {
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = i < text.size() ? text[i] : pad;
}

// Whatever would run past the end of dest is dropped, and the bytes around the text stay as they
// were.
void text_put_at(std::span<char> dest, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && at + i < dest.size(); ++i) dest[at + i] = text[i];
}

void text_fill(std::span<char> dest, char ch) { std::fill(dest.begin(), dest.end(), ch); }

void text_upper(std::span<char> text) {
  for (char& c : text) {
    // A zero byte ends the text, and what lies behind it in the buffer is left alone.
    if (c == 0) break;
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
}

}  // namespace qv::kit
