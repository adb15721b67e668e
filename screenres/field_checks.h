// An entered field: the edit buffer preloaded from the current value, the text checked
// against the field's type, and the value stored back into the request block. A check that
// fails shows its message on the message line (condition_message) and changes nothing.
#pragma once

#include <string>

#include "screenres/field_types.h"

namespace qv::ksc {

// Fills the edit buffer (entry-length blanks already) from the value, for the field options
// that edit an existing value.
void preload_field(const Resident& r, const Request& q, int entry_length);
// 1 when the first `entered` characters of the edit buffer are a valid value, which is then
// stored; 0 when not, after the type's message.
int validate_field(const Resident& r, const Request& q, int entered);
// 1 (stored) or 0.
int check_date(const Resident& r, const Request& q, int entered);

namespace number_check {
inline constexpr int valid = 1;
inline constexpr int format_error = 0;
inline constexpr int not_allowed = 2;      // a character that is not a digit, separator or sign
inline constexpr int out_of_bounds = 3;    // CN's bounds
inline constexpr int negative = 4;         // a minus sign where none is allowed
}  // namespace number_check
// The text against the field's integer digits and decimals; CN's number checks 3 digits
// and its bounds instead. 1 valid (stored), else what was wrong.
int check_number(const Resident& r, const Request& q, int entered, bool cn = false);
// "Enter in format " and the mask: a 9 for each digit, the decimal separator, a minus.
std::string format_message(const Resident& r, const Request& q, bool cn = false);

// Clears the value: alpha blanks, numeric zeros with "+", answer "N".
void clear_value(const Request& q);
void zero_numeric_value(const Request& q);

}  // namespace qv::ksc
