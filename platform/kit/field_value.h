// Field values: their size in a record buffer, and conversion between the stored value and
// the characters at the field's input positions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/kit/kit_state.h"
#include "platform/kit/picture.h"

namespace qv::kit {

// The text without its trailing blanks, as the kit hands typed values on.
std::string rtrim(std::string_view s);
// Bytes a field's value takes in a record buffer.
std::size_t value_size(const item& field);
// The field's picture laid out.
picture_layout field_layout(const item& field);
// Why a text is refused by the kit's own checks: empty when it is accepted.
std::string check_value(const item& field, std::string_view value);
// A date or time field's text as the field shows it (through its format or the default
// picture), as the number it stores: yyyymmdd, or seconds since midnight. False when the text
// is no date or time, or the field holds neither.
bool date_time_value(const item& field, std::string_view shown, double& out);
// A printf format that is safe for one number of the field's type, or the default.
std::string number_format(const item& field);

}  // namespace qv::kit
