/*
 * Moves a field's value between the request block and the edit buffer, in both directions.
 * Preloading writes the stored value as text an operator could have typed, and validation parses
 * such text back by field type. The parsers collect and test everything before they store, so a
 * rejected entry leaves the old value intact. Text made by preloading therefore has to stay
 * acceptable to the matching check.
 */
#include "screenres/field_checks.h"

#include <algorithm>

#include "common/dos_names.h"
#include "screenres/digits.h"
#include "screenres/field_entry.h"
#include "screenres/message_line.h"

namespace qv::ksc {

namespace {

constexpr int cn_digits = 3;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// The first n characters of the edit buffer, n taken less the blanks among them.
std::string entered_text(const Resident& r, int n) {
  const std::string first = EditBuffer(r).chars(n);
  const auto blanks = std::count(first.begin(), first.end(), ' ');
  return first.substr(0, first.size() - static_cast<std::size_t>(blanks));
}

// Type M is day first whatever the option says.
bool month_first(const Resident& r, char type) { return type == 'D' && !r.i16(data::opt_ed); }

// The month must already be 1-12, since it indexes the table. The year is the two-digit one, so 00
// and 96 both give February 29 days.
int days_in(int month, int year) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && year % 4 == 0 ? 29 : days[month - 1];
}

// The six date digits fill the last six of the 12 integer places, and the zeroing before them
// clears the rest.
void store_date(const Request& q, std::string_view yymmdd) {
  zero_numeric_value(q);
  q.p1.set_text(p1::numeric_value + 6, yymmdd);
}

// The digits right-aligned into the 12 integer places, the decimals from the first decimal
// place, zeros around them; the sign.
void store_number(const Request& q, std::string_view integer, std::string_view decimals, bool minus) {
  zero_numeric_value(q);
  q.p1.set_text(p1::numeric_value + integer_places - static_cast<std::uint32_t>(integer.size()), integer);
  q.p1.set_text(p1::numeric_value + integer_places, decimals);
  q.p1.set_byte(p1::sign, minus ? '-' : '+');
}

}  // namespace

void zero_numeric_value(const Request& q) {
  q.p1.fill(p1::numeric_value, integer_places + decimal_places, '0');
  q.p1.set_byte(p1::sign, '+');
}

void clear_value(const Request& q) {
  q.p1.fill(p1::alpha_value, 80, ' ');
  zero_numeric_value(q);
  q.p1.set_byte(p1::answer, 'N');
}

void preload_field(const Resident& r, const Request& q, int length) {
  const FieldSpec f = field_spec(q);
  const EditBuffer buffer(r);
  if (f.type == 'Q') {
    buffer.set_at(0, f.option);
  } else if (f.type == 'A' || f.type == 'L') {
    buffer.set_text(q.p1.text(p1::alpha_value, static_cast<std::uint32_t>(std::min(length, 80))));
  } else if (f.type == 'D' || f.type == 'M') {
    // Option E edits the current value, while other options take the default date. An all-zero
    // date leaves the buffer blank.
    const std::string date = q.p1.text(f.option == 'E' ? p1::numeric_value + 6 : p1::default_date, 6);
    if (date == "000000") return;
    const std::string year = date.substr(0, 2), month = date.substr(2, 2), day = date.substr(4, 2);
    std::string first = month_first(r, f.type) ? month : day, second = month_first(r, f.type) ? day : month;
    // The date 950307 shown month first becomes 30795, a five-character form that check_date reads
    // back.
    if (first[0] == '0') first.erase(0, 1);
    buffer.set_text(first + second + year);
  } else if (f.numeric) {
    const std::string value = q.p1.text(p1::numeric_value, integer_places + decimal_places);
    // A value counts as zero only if the decimals this field shows are zero too, so 0.05 with two
    // decimals is still offered for editing.
    const bool zero = significant_digits(q) == 0 &&
                      (f.decimals == 0 || value.substr(integer_places, static_cast<std::size_t>(f.decimals)) ==
                                              std::string(static_cast<std::size_t>(f.decimals), '0'));
    // A zero, or a value with more integer digits than the field can take, leaves the buffer
    // blank.
    if (zero || significant_digits(q) > f.integer_digits) return;
    std::string text = format_number(r, q);
    // check_number rejects thousands separators and entry_length leaves no room for them, so
    // 1,234.50 is offered as 1234.50.
    std::erase(text, static_cast<char>(r.u8(data::thousands_separator)));
    buffer.set_text(text);
  }
}

int check_date(const Resident& r, const Request& q, int n) {
  const std::string text = entered_text(r, n);
  // Nothing entered, or only zeros, is a valid entry that stores the zero date.
  if (text.empty() || text == std::string(text.size(), '0')) {
    zero_numeric_value(q);
    return 1;
  }
  if ((text.size() != 5 && text.size() != 6) || !all_digits(text)) return 0;
  const char type = q.p1.ch(p1::field_type);
  // The last four digits are fixed pairs, so only the first part varies. With 30795, lead is 1 and
  // the parts are 3, 07 and 95; month first, that is stored as 950307.
  const std::size_t lead = text.size() - 4;  // 1 or 2 digits come first
  const int first = parse_digits(text.substr(0, lead)), second = parse_digits(text.substr(lead, 2));
  const int year = parse_digits(text.substr(lead + 2, 2));
  const int month = month_first(r, type) ? first : second, day = month_first(r, type) ? second : first;
  // The month test must precede days_in, which relies on it for its table index.
  if (month < 1 || month > 12 || day < 1 || day > days_in(month, year)) return 0;
  store_date(q, digits_text(static_cast<std::uint32_t>(year), 2) + digits_text(static_cast<std::uint32_t>(month), 2) +
                    digits_text(static_cast<std::uint32_t>(day), 2));
  return 1;
}

// Splits the text into integer digits, decimals and sign in one pass, then applies the field's
// limits. Empty text in an ordinary field passes and stores zero.
int check_number(const Resident& r, const Request& q, int n, bool cn) {
  const FieldSpec f = field_spec(q);
  const std::string text = entered_text(r, n);
  const char point = static_cast<char>(r.u8(data::decimal_separator));
  std::string integer, decimals;
  bool after_point = false, minus = false, signed_once = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      (after_point ? decimals : integer) += c;
    } else if (c == point) {
      if (after_point) return number_check::format_error;
      after_point = true;
    } else if (c == '+' || c == '-') {
      // One sign is accepted, as the first or last character: -5 and 5- pass, while 5-3 and -5-
      // are format errors.
      if (signed_once || (i != 0 && i + 1 != text.size())) return number_check::format_error;
      signed_once = true;
      minus = c == '-';
    } else {
      return number_check::not_allowed;
    }
  }
  if (minus && !f.negative_allowed) return number_check::negative;
  const int integer_digits = cn ? cn_digits : f.integer_digits, decimal_digits = cn ? 0 : f.decimals;
  if (static_cast<int>(integer.size()) > integer_digits || static_cast<int>(decimals.size()) > decimal_digits)
    return number_check::format_error;
  if (cn) {
    const int v = parse_digits(text), lower = q.p1.digits(p1::row, 3), upper = q.p1.digits(7, 3);
    // Zero passes whatever the bounds are.
    if (v != 0 && (v < lower || v > upper)) return number_check::out_of_bounds;
  }
  store_number(q, integer, decimals, minus);
  return number_check::valid;
}

std::string format_message(const Resident& r, const Request& q, bool cn) {
  if (cn) return "Enter in format 999";
  const FieldSpec f = field_spec(q);
  // The integer digits go negative when the length is less than the decimals, and a negative count
  // must not reach the string constructor. Length 6 with two decimals and a minus allowed gives
  // 9999.99-.
  std::string mask(static_cast<std::size_t>(std::max(f.integer_digits, 0)), '9');
  if (f.decimals > 0)
    mask += static_cast<char>(r.u8(data::decimal_separator)) + std::string(static_cast<std::size_t>(f.decimals), '9');
  if (f.negative_allowed) mask += '-';
  return "Enter in format " + mask;
}

int validate_field(const Resident& r, const Request& q, int n) {
  const FieldSpec f = field_spec(q);
  const EditBuffer buffer(r);
  switch (f.type) {
    case 'Q': {
      // Only the first cell counts, and a small y or n is stored as a capital.
      const char c = upper_ascii(buffer.at(0));
      if (c != 'Y' && c != 'N') return 0;
      q.p1.set_byte(p1::answer, static_cast<std::uint8_t>(c));
      return 1;
    }
    case 'A':
    case 'L': {
      std::string text = buffer.chars(n);
      if (f.type == 'A') text = upper_ascii(text);
      // Padding to the full 80 characters wipes what is left of a longer previous value.
      text.resize(80, ' ');
      q.p1.set_text(p1::alpha_value, text);
      return 1;
    }
    case 'D':
    case 'M':
      if (check_date(r, q, n)) return 1;
      condition_message(r, &q, month_first(r, f.type) ? "Enter in format mmddyy" : "Enter in format ddmmyy", 0);
      return 0;
    default:
      break;
  }
  if (!f.numeric) return 0;
  switch (check_number(r, q, n)) {
    case number_check::valid: return 1;
    case number_check::format_error: condition_message(r, &q, format_message(r, q), 0); break;
    case number_check::negative: condition_message(r, &q, "Entry must be positive", 0); break;
    // This covers not_allowed; the bounds result arises only for CN, which is not requested here.
    default: condition_message(r, &q, "Entry must be numeric", 0); break;
  }
  return 0;
}

}  // namespace qv::ksc
