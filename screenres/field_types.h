// Field types: what a field of a client screen is, by the type and option letters of its
// request block, and how its value is shown.
//
//   "A" text, stored upper-cased     "L" text as typed         length cells, length typed
//   "D" date mmddyy (ddmmyy with /ED), shown 12/31/99          8 cells, 6 typed
//   "M" date ddmmyy, shown 31.12.99                            8 cells, 6 typed
//   "Q" yes/no answer                                          1 cell, 1 typed
//   "N" number, "#" number showing a zero as "0", "*" number without thousands separators,
//   "1".."5" number with that many decimals, "a".."e" with 1-5 decimals hidden when all zero
// Options: "E" edit the current value, "e" as "E" with a negative number allowed (a date
// starts from the default date), "-" negative allowed, "I" invisible, "i" invisible with a
// negative allowed, "D" a date starts from the default date, "Y"/"N" a yes/no answer starts so.
//
// A number is 12 integer digits (right-aligned) then 5 decimals (left-aligned) in the
// numeric value, with its sign; a date is the integer yymmdd. The decimal separator is "."
// and the thousands separator ",", swapped by /EN.
#pragma once

#include <cstdint>
#include <string>

#include "screenres/request.h"

namespace qv::ksc {

inline constexpr int integer_places = 12;
inline constexpr int decimal_places = 5;

// A field as its request describes it.
struct FieldSpec {
  char type = ' ', option = ' ';
  int length = 0;          // the request's length field
  bool numeric = false;
  int decimals = 0;
  int integer_digits = 0;  // length - decimals for a number
  bool negative_allowed = false;
  bool invisible = false;
};
FieldSpec field_spec(const Request& q);
bool is_numeric_type(char type);

// Cells of the display area and characters entered; 0 for a type not in the table.
int display_length(const Request& q);
int entry_length(const Request& q);
// False for a field no screen can hold: a number of more than 12 integer digits, a text
// longer than 80, or a display or entry area longer than the work line.
bool field_fits(const Request& q);

// The work line: display-length blanks with the value from the first cell. 0, or 99 for a
// type not in the table.
int build_display_text(const Resident& r, const Request& q, int display_length);
std::string format_date(const Resident& r, const Request& q);
std::string format_number(const Resident& r, const Request& q);

// The significant integer digits of the numeric value (12 less its leading zeros).
int significant_digits(const Request& q);

}  // namespace qv::ksc
