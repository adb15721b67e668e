/*
 * Interprets the type and option letters of a request block and derives from them the field's
 * sizes and its display text. field_spec decodes the letters, and the sizing and formatting
 * functions build on it, so a new type has to be added to the classifiers here first. The sizes
 * must agree with what the formatters produce, because build_display_text pads or cuts the text to
 * the length it is given before it fills the work line.
 */
#include "screenres/field_types.h"

#include <algorithm>

#include "screenres/show_text.h"

namespace qv::ksc {

namespace {

bool is_text_type(char t) { return t == 'A' || t == 'L'; }
bool is_date_type(char t) { return t == 'D' || t == 'M'; }

// Both 3 and c give three decimals; the letters differ only in how zero decimals are shown.
int decimals_of(char t) {
  if (t >= '1' && t <= '5') return t - '0';
  if (t >= 'a' && t <= 'e') return t - 'a' + 1;
  return 0;
}

std::string numeric_text(const Request& q) { return q.p1.text(p1::numeric_value, integer_places + decimal_places); }

}  // namespace

bool is_numeric_type(char t) {
  return t == 'N' || t == '#' || t == '*' || (t >= '1' && t <= '5') || (t >= 'a' && t <= 'e');
}

FieldSpec field_spec(const Request& q) {
  FieldSpec f;
  f.type = q.p1.ch(p1::field_type);
  f.option = q.p1.ch(p1::field_option);
  f.length = q.p1.digits(p1::length, 2);
  f.numeric = is_numeric_type(f.type);
  f.decimals = decimals_of(f.type);
  // The request's length counts digits only, not the separator or sign. Type 2 with length 6 has 4
  // integer digits and 2 decimals.
  f.integer_digits = f.length - f.decimals;
  f.negative_allowed = f.option == '-' || f.option == 'e' || f.option == 'i';
  f.invisible = f.option == 'I' || f.option == 'i';
  return f;
}

int significant_digits(const Request& q) {
  const std::string digits = numeric_text(q).substr(0, integer_places);
  const std::size_t first = digits.find_first_not_of('0');
  // For 000000001234 the first nonzero digit is at index 8, which gives 4.
  return first == std::string::npos ? 0 : integer_places - static_cast<int>(first);
}

// For numbers the result depends on the current value as well as the type, so it can change when
// the value does.
int display_length(const Request& q) {
  const FieldSpec f = field_spec(q);
  if (is_text_type(f.type)) return f.length;
  if (is_date_type(f.type)) return 8;
  if (f.type == 'Q') return 1;
  if (!f.numeric) return 0;
  int length = f.length;
  const int s = significant_digits(q);
  if (f.integer_digits < s) length += s - f.integer_digits;  // the whole value always shows
  // One cell is added for each thousands separator. Type 2 with length 6 adds (6 - 2 - 1) / 3 = 1
  // here and 1 for the point, giving the 8 cells of 1,234.56.
  if (f.type != '*' && f.decimals < length) length += (length - f.decimals - 1) / 3;
  if (f.decimals > 0) ++length;
  // A stored negative value gets its sign cell even when the field does not allow entering one.
  if (q.p1.ch(p1::sign) == '-' || f.negative_allowed) ++length;
  return length;
}

int entry_length(const Request& q) {
  const FieldSpec f = field_spec(q);
  if (is_text_type(f.type)) return f.length;
  if (is_date_type(f.type)) return 6;
  if (f.type == 'Q') return 1;
  if (!f.numeric) return 0;
  // Thousands separators are not typed, so 1234.56- needs 6 digits, a point and a sign, 8
  // characters in all.
  return f.length + (f.decimals > 0 ? 1 : 0) + (f.negative_allowed ? 1 : 0);
}

bool field_fits(const Request& q) {
  const FieldSpec f = field_spec(q);
  const bool sized = f.numeric || is_text_type(f.type);  // the others have a size of their own
  if (sized && f.length < 0) return false;
  // More integer digits than this could not be right-aligned into the stored value.
  if (f.numeric && f.integer_digits > integer_places) return false;
  if (is_text_type(f.type) && f.length > work_line_length) return false;
  return display_length(q) <= work_line_length && entry_length(q) <= work_line_length;
}

std::string format_date(const Resident& r, const Request& q) {
  const std::string value = numeric_text(q).substr(6, 6);  // yymmdd
  // A zero date means no date and shows as blanks.
  if (value == "000000") return {};
  const FieldSpec f = field_spec(q);
  const char separator = f.type == 'M' ? '.' : '/';
  const bool month_first = f.type == 'D' && !r.i16(data::opt_ed);
  const std::string year = value.substr(0, 2), month = value.substr(2, 2), day = value.substr(4, 2);
  const std::string first = month_first ? month : day, second = month_first ? day : month;
  // Only the first part loses its leading zero: 950307 shows as 3/07/95 for type D month first,
  // and as 7.03.95 for type M.
  return (first[0] == '0' ? first.substr(1) : first) + separator + second + separator + year;
}

std::string format_number(const Resident& r, const Request& q) {
  const FieldSpec f = field_spec(q);
  const std::string value = numeric_text(q);
  const int s = significant_digits(q);
  const std::string digits = value.substr(static_cast<std::size_t>(integer_places - s), static_cast<std::size_t>(s));
  std::string out;
  for (int i = 0; i < s; ++i) {
    out += digits[static_cast<std::size_t>(i)];
    const int left = s - i - 1;
    // A separator follows a digit when a multiple of three digits remains. In 1234567 that is
    // after the 1, with 6 left, and after the 4, with 3 left.
    if (f.type != '*' && left > 0 && left % 3 == 0) out += static_cast<char>(r.u8(data::thousands_separator));
  }
  // A zero in types N and * leaves the text empty.
  if (s == 0 && f.type == '#') out = "0";
  if (f.decimals > 0) {
    const std::string decimals = value.substr(integer_places, static_cast<std::size_t>(f.decimals));
    const bool all_zero = decimals.find_first_not_of('0') == std::string::npos;
    // For the lettered types 12.00 shows as 12 and zero as 0, while a zero of type 2 shows as .00
    // with no integer digit.
    if (f.type >= 'a' && f.type <= 'e' && all_zero) {
      if (s == 0) out = "0";
    } else {
      std::size_t shown = decimals.size();
      // Beyond the second, decimals that are all zero are not shown.
      if (shown > 2 && decimals.find_first_not_of('0', 2) == std::string::npos) shown = 2;
      out += static_cast<char>(r.u8(data::decimal_separator));
      out += decimals.substr(0, shown);
    }
  }
  if (q.p1.ch(p1::sign) == '-') out += '-';
  return out;
}

int build_display_text(const Resident& r, const Request& q, int length) {
  const FieldSpec f = field_spec(q);
  std::string text;
  if (is_text_type(f.type)) text = q.p1.text(p1::alpha_value, static_cast<std::uint32_t>(std::max(length, 0)));
  else if (is_date_type(f.type)) text = format_date(r, q);
  else if (f.type == 'Q') text = std::string(1, q.p1.ch(p1::answer));
  else if (f.numeric) text = format_number(r, q);
  else return 99;
  text.resize(static_cast<std::size_t>(std::max(length, 0)), ' ');
  set_work_line(r, text);
  return 0;
}

}  // namespace qv::ksc
